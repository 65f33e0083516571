#pragma once
// Phoenix channel messages in the two serialisations clients pick with `vsn`: 1.0.0 (a
// JSON object) and 2.0.0 (a JSON array [join_ref, ref, topic, event, payload]).
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace lb::realtime {

enum class Vsn { V1, V2 };

struct Message {
  nlohmann::json joinRef;  // string or null
  nlohmann::json ref;      // string or null
  std::string topic;
  std::string event;
  nlohmann::json payload;
};

// nullopt when the text is not a message of that serialisation.
std::optional<Message> decodeMessage(const std::string& text, Vsn vsn);

// Server messages: 1.0.0 carries no join_ref.
std::string encodeMessage(const Message& m, Vsn vsn);

// The same with the payload already serialised (a change is encoded once for many sockets).
std::string encodeRaw(const nlohmann::json& joinRef, const nlohmann::json& ref, const std::string& topic,
                      const std::string& event, const std::string& payloadJson, Vsn vsn);

}  // namespace lb::realtime
