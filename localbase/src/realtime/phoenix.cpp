/*
 * Translates channel messages between wire text and the Message struct, in a five-element array
 * layout or a keyed object layout. decodeMessage checks shape and field types before copying
 * anything out, and turns both refs into a string or null. encodeMessage serialises the payload
 * and leaves the framing to encodeRaw, which splices that text in unparsed, so it must already be
 * valid JSON.
 */
#include "phoenix.h"

#include "../json_guard.h"

namespace lb::realtime {

using json = nlohmann::json;

namespace {
bool refLike(const json& v) { return v.is_null() || v.is_string() || v.is_number_integer(); }
// Clients may number their refs: 7 becomes "7", so refs are later compared and echoed as text.
json refText(const json& v) { return v.is_number_integer() ? json(std::to_string(v.get<long long>())) : v; }
}  // namespace

std::optional<Message> decodeMessage(const std::string& text, Vsn vsn) {
  json j = parseJsonOr(text, kMaxJsonDepth);
  Message m;
  if (vsn == Vsn::V2) {
    if (!j.is_array() || j.size() != 5 || !refLike(j[0]) || !refLike(j[1]) || !j[2].is_string() || !j[3].is_string())
      return std::nullopt;
    m.joinRef = refText(j[0]);
    m.ref = refText(j[1]);
    m.topic = j[2].get<std::string>();
    m.event = j[3].get<std::string>();
    m.payload = j[4];
  } else {
    if (!j.is_object() || !j.contains("topic") || !j["topic"].is_string() || !j.contains("event") ||
        !j["event"].is_string())
      return std::nullopt;
    m.topic = j["topic"].get<std::string>();
    m.event = j["event"].get<std::string>();
    m.payload = j.value("payload", json::object());
    // A ref of another type, say an object, becomes null here, whereas the array form rejects the
    // message.
    m.ref = j.contains("ref") && refLike(j["ref"]) ? refText(j["ref"]) : json(nullptr);
    m.joinRef = j.contains("join_ref") && refLike(j["join_ref"]) ? refText(j["join_ref"]) : json(nullptr);
  }
  return m;
}

std::string encodeRaw(const json& joinRef, const json& ref, const std::string& topic, const std::string& event,
                      const std::string& payloadJson, Vsn vsn) {
  if (vsn == Vsn::V2)
    return "[" + joinRef.dump() + "," + ref.dump() + "," + json(topic).dump() + "," + json(event).dump() + "," +
           payloadJson + "]";
  return "{\"topic\":" + json(topic).dump() + ",\"event\":" + json(event).dump() + ",\"payload\":" + payloadJson +
         ",\"ref\":" + ref.dump() + "}";
}

std::string encodeMessage(const Message& m, Vsn vsn) {
  // With the replace handler, invalid UTF-8 in the payload is written as U+FFFD instead of making
  // dump throw.
  return encodeRaw(m.joinRef, m.ref, m.topic, m.event, m.payload.dump(-1, ' ', false, json::error_handler_t::replace),
                   vsn);
}

}  // namespace lb::realtime
