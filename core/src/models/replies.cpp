// Readers of the push configuration, assistant and pairing replies.
#include "models/assistant.h"
#include "models/pairing.h"
#include "models/push.h"

namespace varnel::models {

using namespace json;

template <class V>
bool read_into(const V& value, PushConfig& out, std::string& fault) {
  using R = PushConfig;
  // topics keeps none apart from an empty list, unlike a plain vector. enabled starts as false, so
  // a configuration that does not mention it counts as push being off.
  static constexpr auto kFields = std::tuple{
      field<FlexBool>("enabled", &R::enabled),
      field<TextOpt>("relay_url", &R::relay_url),
      field<TextOpt>("product", &R::product),
      field<ListOpt<Text>>("topics", &R::topics),
  };
  return read_record(value, out, fault, "PushConfig", kFields);
}

template <class V>
bool read_into(const V& value, AIResponse& out, std::string& fault) {
  using R = AIResponse;
  // Nothing is required, since one record serves both suggestion and summary replies. The caller
  // has to check that the text it asked for is present.
  static constexpr auto kFields = std::tuple{
      field<TextOpt>("suggestion", &R::suggestion),
      field<TextOpt>("summary", &R::summary),
      field<FlexI64Opt>("used_tokens", &R::used_tokens),
  };
  return read_record(value, out, fault, "AIResponse", kFields);
}

template <class V>
bool read_into(const V& value, PairRedeemResponse& out, std::string& fault) {
  using R = PairRedeemResponse;
  // Success and failure share this record, so no row is required, not even the token parts. A
  // reply with only "error" and "code" is a valid record with success false; check success and
  // then each optional part before use.
  static constexpr auto kFields = std::tuple{
      field<FlexBool>("success", &R::success),
      field<TextOpt>("encrypted_token", &R::encrypted_token),
      field<TextOpt>("nonce", &R::nonce),
      field<TextOpt>("tag", &R::tag),
      field<FlexI64Opt>("token_id", &R::token_id),
      field<TextOpt>("expires_at", &R::expires_at),
      field<TextOpt>("user_name", &R::user_name),
      field<TextOpt>("error", &R::error),
      field<FlexI64Opt>("code", &R::code),
  };
  return read_record(value, out, fault, "PairRedeemResponse", kFields);
}

// Instantiates the readers declared in three headers, push.h, assistant.h and pairing.h, whose
// bodies are all in this file.
VARNEL_JSON_READERS(PushConfig)
VARNEL_JSON_READERS(AIResponse)
VARNEL_JSON_READERS(PairRedeemResponse)

}  // namespace varnel::models
