// The lists and dicts one walk of a Python value has met, by identity.
//
// A walk that writes a value (the direct dumper, the conversion of an edit's
// value into nodes) writes a container it meets again once, under an
// anchor, and an alias at the later places: a value that shares its
// containers would otherwise grow without bound (nested aliases of a few
// hundred bytes load as a structure whose full expansion takes gigabytes).
// A container met again before its own walk is over contains itself; YAML
// could say that with an alias inside its anchor, but loaders turn it into
// a cycle, so it is refused with the depth error, as an unbounded nesting.
//
// The table holds a reference to every container it records: an address
// stays that container's for the whole walk even if another thread drops it
// from its parent meanwhile (a freed address reused by a new container
// would turn it into an alias of the old one).
//
// PERF: open addressing on the object's address; one probe and one
// reference per container, nothing per scalar.
#pragma once

#include <cstdint>
#include <vector>

#include "binding/ref.h"

namespace korvel::py {

class ContainerIdentities {
 public:
  struct Meeting {
    bool first = true;
    uint32_t index = 0;  ///< the container's record, in order of first meeting
  };

  /// Records `container` as met. The first meeting opens its walk; a later
  /// one after `finish` is an alias; a later one before it raises
  /// YamlMaxDepthError.
  Meeting meet(PyObject* container);
  /// Ends the walk of the container recorded at `index`.
  void finish(uint32_t index) { records_[index].finished = true; }
  /// Number of containers recorded.
  size_t size() const { return records_.size(); }

 private:
  struct Record {
    Ref object;
    bool finished = false;
  };

  void grow();

  std::vector<Record> records_;
  std::vector<uint32_t> slots_;  // record index + 1; 0 is an empty slot
};

}  // namespace korvel::py
