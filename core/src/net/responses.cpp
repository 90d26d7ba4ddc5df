// Readers of the API reply records.
#include "net/responses.h"

namespace varnel::net::responses {

using namespace json;
using namespace models;

// These readers have to stay in the namespace of their records: read_fast_envelope calls read_into
// unqualified and finds them through the type of `out`. V is the kind of value being read, for
// example json::FastValue there, so one body serves every source.
template <class V>
bool read_into(const V& value, CustomerHistoryResponse& out, std::string& fault) {
  using R = CustomerHistoryResponse;
  // Each entry ties a reply key to the way its value is read and the member that receives it. The
  // table is constexpr and static, so calls share it instead of building it again. A new member of
  // the record is filled only once it has an entry here.
  static constexpr auto kFields = std::tuple{
      field<FlexI64Opt>("customer_id", &R::customer_id),
      field<List<Record<SupportSession>>>("sessions", &R::sessions),
  };
  return read_record(value, out, fault, "CustomerHistoryResponse", kFields);
}

template <class V>
bool read_into(const V& value, KBArticlesResponse& out, std::string& fault) {
  using R = KBArticlesResponse;
  // Record hands each list element to the reader of its own type, so changes to an article's keys
  // don't belong in this table.
  static constexpr auto kFields = std::tuple{
      field<List<Record<KBArticle>>>("articles", &R::articles),
  };
  return read_record(value, out, fault, "KBArticlesResponse", kFields);
}

template <class V>
bool read_into(const V& value, KBCategoriesResponse& out, std::string& fault) {
  using R = KBCategoriesResponse;
  // The key must match the server's spelling, while the member is bound by pointer; renaming the
  // member alone leaves the reply format untouched.
  static constexpr auto kFields = std::tuple{
      field<List<Record<KBCategory>>>("categories", &R::categories),
  };
  return read_record(value, out, fault, "KBCategoriesResponse", kFields);
}

template <class V>
bool read_into(const V& value, AgentsResponse& out, std::string& fault) {
  using R = AgentsResponse;
  static constexpr auto kFields = std::tuple{
      field<List<Record<AgentUser>>>("agents", &R::agents),
  };
  return read_record(value, out, fault, "AgentsResponse", kFields);
}

template <class V>
bool read_into(const V& value, TokensResponse& out, std::string& fault) {
  using R = TokensResponse;
  static constexpr auto kFields = std::tuple{
      field<List<Record<AgentTokenInfo>>>("tokens", &R::tokens),
  };
  // The name passed here is plain text, which the compiler can't check against R; keep the two in
  // step when copying a reader.
  return read_record(value, out, fault, "TokensResponse", kFields);
}

template <class V>
bool read_into(const V& value, DepartmentsListResponse& out, std::string& fault) {
  using R = DepartmentsListResponse;
  static constexpr auto kFields = std::tuple{
      field<List<Record<Department>>>("departments", &R::departments),
  };
  return read_record(value, out, fault, "DepartmentsListResponse", kFields);
}

template <class V>
bool read_into(const V& value, CannedListResponse& out, std::string& fault) {
  using R = CannedListResponse;
  // The key is the short "canned", not the name of the element type.
  static constexpr auto kFields = std::tuple{
      field<List<Record<CannedResponse>>>("canned", &R::canned),
  };
  return read_record(value, out, fault, "CannedListResponse", kFields);
}

template <class V>
bool read_into(const V& value, SaveIdResponse& out, std::string& fault) {
  using R = SaveIdResponse;
  // The id is a plain integer, so an absent one ends as 0 and can't be told from a sent 0; the
  // optional message can show its absence.
  static constexpr auto kFields = std::tuple{
      field<FlexI64>("id", &R::id),
      field<TextOpt>("message", &R::message),
  };
  return read_record(value, out, fault, "SaveIdResponse", kFields);
}

template <class V>
bool read_into(const V& value, UploadInitResponse& out, std::string& fault) {
  using R = UploadInitResponse;
  // The two optional counts keep "not sent" apart from 0. chunk_size has no such state and starts
  // at 0, so check it before dividing by it.
  static constexpr auto kFields = std::tuple{
      field<Text>("upload_id", &R::upload_id),
      field<FlexI64>("chunk_size", &R::chunk_size),
      field<FlexI64Opt>("total_chunks", &R::total_chunks),
      field<FlexI64Opt>("php_upload_limit", &R::php_upload_limit),
  };
  return read_record(value, out, fault, "UploadInitResponse", kFields);
}

template <class V>
bool read_into(const V& value, UploadChunkResponse& out, std::string& fault) {
  using R = UploadChunkResponse;
  // An absent chunk_index reads as 0, like the id of SaveIdResponse, and so looks the same as a
  // sent index of 0.
  static constexpr auto kFields = std::tuple{
      field<FlexI64>("chunk_index", &R::chunk_index),
      field<FlexI64Opt>("chunk_size", &R::chunk_size),
      field<FlexI64Opt>("received", &R::received),
      field<FlexI64Opt>("total", &R::total),
      field<FlexBool>("complete", &R::complete),
  };
  return read_record(value, out, fault, "UploadChunkResponse", kFields);
}

template <class V>
bool read_into(const V& value, UploadFinalizeResponse& out, std::string& fault) {
  using R = UploadFinalizeResponse;
  // Only "message" is marked as required, since the record holds it by value and an empty Message
  // would look like a real one; the attachment is optional in the record too.
  static constexpr auto kFields = std::tuple{
      required_field<Record<Message>>("message", &R::message),
      field<RecordOpt<Attachment>>("attachment", &R::attachment),
  };
  return read_record(value, out, fault, "UploadFinalizeResponse", kFields);
}

// The header only declares the reader templates and their bodies stand in this file, so other
// files depend on the instances made here. A new record needs its own line in this list beside its
// reader and its declaration.
VARNEL_JSON_READERS(CustomerHistoryResponse)
VARNEL_JSON_READERS(KBArticlesResponse)
VARNEL_JSON_READERS(KBCategoriesResponse)
VARNEL_JSON_READERS(AgentsResponse)
VARNEL_JSON_READERS(TokensResponse)
VARNEL_JSON_READERS(DepartmentsListResponse)
VARNEL_JSON_READERS(CannedListResponse)
VARNEL_JSON_READERS(SaveIdResponse)
VARNEL_JSON_READERS(UploadInitResponse)
VARNEL_JSON_READERS(UploadChunkResponse)
VARNEL_JSON_READERS(UploadFinalizeResponse)

}  // namespace varnel::net::responses
