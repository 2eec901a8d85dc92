// One visitor from several lambdas, for std::visit over the enumerations with data.
#pragma once

namespace morvi {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};

}  // namespace morvi
