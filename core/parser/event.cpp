/*
 * Maps each event type to its fixed display name through one switch with a case per listed
 * enumerator.
 */
#include "korvel/parser/event.h"

namespace korvel::parser {

std::string_view event_type_name(EventType type) {
  switch (type) {
    case EventType::StreamStart:
      return "StreamStart";
    case EventType::StreamEnd:
      return "StreamEnd";
    case EventType::DocumentStart:
      return "DocumentStart";
    case EventType::DocumentEnd:
      return "DocumentEnd";
    case EventType::SequenceStart:
      return "SequenceStart";
    case EventType::SequenceEnd:
      return "SequenceEnd";
    case EventType::MappingStart:
      return "MappingStart";
    case EventType::MappingEnd:
      return "MappingEnd";
    case EventType::Scalar:
      return "Scalar";
    case EventType::Alias:
      return "Alias";
    case EventType::Comment:
      return "Comment";
  }
  // Reached only for a value cast into EventType that matches none of the cases above.
  return "Unknown";
}

}  // namespace korvel::parser
