// One visitor from several lambdas, for std::visit over the enumerations with data.
#pragma once

namespace morvi {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Spelled out for compilers without the deduction of aggregates (clang before 17, which the
// fuzz build uses).
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace morvi
