// The process-wide slots of the active module: engine-B files, ybx files, the rule variant.
#include "morvi/core/features.hpp"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace {

// One slot, read under a shared lock; the loader writes it.
class FeatureSlot {
public:
    std::shared_ptr<const Features> get() const {
        const std::shared_lock lock(mutex_);
        return files_;
    }
    void set(std::shared_ptr<const Features> files) {
        const std::unique_lock lock(mutex_);
        files_ = std::move(files);
    }

private:
    mutable std::shared_mutex mutex_;
    std::shared_ptr<const Features> files_;
};

FeatureSlot engine_b_slot;
FeatureSlot ybx_slot;
std::atomic<std::uint8_t> current_rule_variant{0};

}  // namespace

namespace features {

std::shared_ptr<const Features> active_features() { return engine_b_slot.get(); }
void set_active_features(std::shared_ptr<const Features> files) {
    engine_b_slot.set(std::move(files));
}

namespace ybx {
std::shared_ptr<const Features> active_ybx() { return ybx_slot.get(); }
void set_active_ybx(std::shared_ptr<const Features> files) { ybx_slot.set(std::move(files)); }
}  // namespace ybx

}  // namespace features

std::uint8_t rule_variant() { return current_rule_variant.load(std::memory_order_relaxed); }

void set_rule_variant(std::uint8_t variant) {
    current_rule_variant.store(variant, std::memory_order_relaxed);
}
