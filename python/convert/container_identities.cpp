/*
 * Records each list and dict one walk meets in an open-addressed table keyed by address. `meet`
 * reports a first meeting, a repeat after `finish` (an alias) or a repeat before it (raising the
 * depth error). `grow` rebuilds the table so it stays at most half full.
 */
#include "convert/container_identities.h"

#include <cstdint>

#include "binding/error.h"
#include "binding/exceptions.h"
#include "korvel/i18n/translate.h"

namespace korvel::py {

namespace {

size_t slot_of(const PyObject* object, size_t mask) {
  // Objects are 16-byte aligned: the low bits carry nothing.
  uint64_t bits = reinterpret_cast<uintptr_t>(object) >> 4;
  // Multiplying by the odd constant spreads the address bits. The high half of the product is then
  // masked down to a slot.
  return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

ContainerIdentities::Meeting ContainerIdentities::meet(PyObject* container) {
  // The table grows before an insert would fill more than half of it, so a probe always reaches an
  // empty slot and the loop ends.
  if ((records_.size() + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  for (size_t slot = slot_of(container, mask);; slot = (slot + 1) & mask) {
    const uint32_t held = slots_[slot];
    if (held == 0) {
      records_.push_back(Record{Ref::borrow(container), false});
      // Stores the record index plus one, because 0 marks an empty slot.
      slots_[slot] = static_cast<uint32_t>(records_.size());
      return Meeting{true, static_cast<uint32_t>(records_.size() - 1)};
    }
    if (records_[held - 1].object.get() == container) {
      // Met again before its walk finished, so the container holds itself.
      if (!records_[held - 1].finished) {
        raise(ExceptionKind::MaxDepth,
              i18n::translate("max-depth-exceeded", {{"max_depth", "1000"}}));
      }
      return Meeting{false, held - 1};
    }
  }
}

void ContainerIdentities::grow() {
  // Sizes are powers of two (64, 128, …), so `& mask` wraps probes. Records are reinserted under
  // the new mask in record order.
  std::vector<uint32_t> slots(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (size_t i = 0; i < records_.size(); ++i) {
    size_t slot = slot_of(records_[i].object.get(), mask);
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<uint32_t>(i + 1);
  }
  slots_ = std::move(slots);
}

}  // namespace korvel::py
