// Push configuration, assistant, upload and pairing replies.
#include <gtest/gtest.h>

#include "models/assistant.h"
#include "models/pairing.h"
#include "models/push.h"
#include "net/responses.h"
#include "read_helpers.h"

namespace varnel::models {
namespace {

using net::responses::UploadChunkResponse;
using net::responses::UploadFinalizeResponse;
using net::responses::UploadInitResponse;
using testing::read_fault;
using testing::read_ok;

// Pins the decoding of push settings, assistant answers, chunked-upload replies and pairing
// results. The cases show where a field forgives a wrong value, turning it into false, zero or
// unset, and where it fails the whole record. Flags and numbers tend to be lenient, while text
// fields insist on a string. The tests work on literals passed to read_ok and read_fault and keep
// nothing between them.
TEST(PushConfig, FlagsAndTopics) {
  EXPECT_EQ(read_ok<PushConfig>("{}"), PushConfig{});
  EXPECT_TRUE(read_ok<PushConfig>(R"({"enabled": "1"})").enabled);
  EXPECT_TRUE(read_ok<PushConfig>(R"({"enabled": "true"})").enabled);
  EXPECT_FALSE(read_ok<PushConfig>(R"({"enabled": 0})").enabled);
  // Null, 0 and unfamiliar words such as "yes" turn the flag off without a fault, so push is
  // enabled just by a recognised true value.
  EXPECT_FALSE(read_ok<PushConfig>(R"({"enabled": null})").enabled);
  EXPECT_FALSE(read_ok<PushConfig>(R"({"enabled": "yes"})").enabled);

  EXPECT_EQ(read_ok<PushConfig>(R"({"topics": null})").topics, std::nullopt);
  EXPECT_EQ(read_ok<PushConfig>(R"({"topics": ["a", "b"]})").topics,
            (std::vector<std::string>{"a", "b"}));
  // Topics are strict, unlike article tags: a single number fails the record, and a
  // comma-separated string is refused, not split.
  EXPECT_EQ(read_fault<PushConfig>(R"({"topics": ["a", 1]})"),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(read_fault<PushConfig>(R"({"topics": "a,b"})"),
            "invalid type: string \"a,b\", expected a sequence");
  EXPECT_EQ(read_fault<PushConfig>(R"({"relay_url": 5})"),
            "invalid type: integer `5`, expected a string");
}

TEST(AIResponse, TextsAndTokenCount) {
  EXPECT_EQ(read_ok<AIResponse>(R"({"suggestion": "S"})"),
            (AIResponse{"S", std::nullopt, std::nullopt}));
  EXPECT_EQ(read_ok<AIResponse>(R"({"used_tokens": "120"})").used_tokens, 120);
  // A fraction is cut off, not rounded: 12.7 gives 12, where rounding would give 13. Text that is
  // not a number leaves the count unset.
  EXPECT_EQ(read_ok<AIResponse>(R"({"used_tokens": 12.7})").used_tokens, 12);
  EXPECT_EQ(read_ok<AIResponse>(R"({"used_tokens": "many"})").used_tokens, std::nullopt);
  EXPECT_EQ(read_ok<AIResponse>(R"({"summary": null})").summary, std::nullopt);
  EXPECT_EQ(read_fault<AIResponse>(R"({"summary": {}})"), "invalid type: map, expected a string");
}

TEST(UploadReplies, InitAndChunk) {
  auto init = read_ok<UploadInitResponse>(R"({"upload_id": "u1", "chunk_size": "512"})");
  EXPECT_EQ(init, (UploadInitResponse{"u1", 512, std::nullopt, std::nullopt}));
  // Absent fields fall back to 0 and an empty string without a fault, so a successful read does
  // not prove that the server sent an upload id. A null id, by contrast, is rejected.
  EXPECT_EQ(read_ok<UploadInitResponse>(R"({"upload_id": "u1"})").chunk_size, 0);
  EXPECT_EQ(read_ok<UploadInitResponse>("{}").upload_id, "");
  EXPECT_EQ(read_fault<UploadInitResponse>(R"({"upload_id": null})"),
            "invalid type: null, expected a string");
  EXPECT_EQ(read_fault<UploadInitResponse>(R"({"upload_id": 3})"),
            "invalid type: integer `3`, expected a string");

  EXPECT_TRUE(read_ok<UploadChunkResponse>(R"({"complete": "1"})").complete);
  EXPECT_FALSE(read_ok<UploadChunkResponse>(R"({"complete": "yes"})").complete);
  // The flag accepts the string "1" but not the fractional form 1.0, although the two are
  // numerically equal.
  EXPECT_FALSE(read_ok<UploadChunkResponse>(R"({"complete": 1.0})").complete);
  EXPECT_EQ(read_ok<UploadChunkResponse>("{}"), UploadChunkResponse{});
}

TEST(UploadReplies, Finalize) {
  // This message holds the two ids that a Message requires, plus a type. It is spliced into
  // objects and an array below, so it must remain complete JSON by itself.
  const char* message = R"({"id": 5, "session_id": 1, "message_type": "file"})";
  auto r = read_ok<UploadFinalizeResponse>(std::string(R"({"message": )") + message + "}");
  EXPECT_EQ(r.message.id, 5);
  EXPECT_EQ(r.attachment, std::nullopt);
  EXPECT_EQ(read_ok<UploadFinalizeResponse>(std::string(R"({"attachment": null, "message": )") +
                                            message + "}")
                .attachment,
            std::nullopt);
  // In array form the attachment is the second element and may be left off; the message in first
  // place may not.
  EXPECT_EQ(read_ok<UploadFinalizeResponse>(std::string("[") + message + "]").attachment,
            std::nullopt);

  struct Case {
    const char* json;
    const char* fault;
  };
  // An attachment alone does not make up for the missing message, and a fault inside the message
  // surfaces unchanged. In the three-element case, [1, 2] is a valid message in array form and
  // null a valid attachment, so the surplus third element is what fails.
  const Case cases[] = {
      {R"({"attachment": {"id": 1}})", "missing field `message`"},
      {R"({"message": null})", "invalid type: null, expected struct Message"},
      {R"({"message": {"id": 1}})", "missing field `session_id`"},
      {"[]", "invalid length 0, expected struct UploadFinalizeResponse with 2 elements"},
      {"[[1, 2], null, null]", "invalid length 3, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct UploadFinalizeResponse"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_fault<UploadFinalizeResponse>(c.json), c.fault) << c.json;
}

TEST(PairRedeemResponse, Fields) {
  // The fields are read independently: success is true here even though the code is 403, and
  // nothing reconciles them. The numeric strings show that token_id takes "17" as 17.
  auto r = read_ok<PairRedeemResponse>(R"({"success": "true", "token_id": "17", "code": 403,
    "nonce": null, "encrypted_token": "AAAA", "tag": "BBBB", "user_name": "ann"})");
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.token_id, 17);
  EXPECT_EQ(r.code, 403);
  EXPECT_EQ(r.nonce, std::nullopt);
  // An empty reply counts as unsuccessful, since an absent flag reads as false.
  EXPECT_FALSE(read_ok<PairRedeemResponse>("{}").success);
  EXPECT_EQ(read_ok<PairRedeemResponse>(R"({"code": "abc"})").code, std::nullopt);
  EXPECT_EQ(read_fault<PairRedeemResponse>(R"({"nonce": 1})"),
            "invalid type: integer `1`, expected a string");
}

TEST(Replies, NullDataNamesTheRecord) {
  // When the data is not an object or array, the fault names both the value found and the record
  // expected, which tells apart replies that fail in the same way.
  EXPECT_EQ(read_fault<PushConfig>("null"), "invalid type: null, expected struct PushConfig");
  EXPECT_EQ(read_fault<AIResponse>("null"), "invalid type: null, expected struct AIResponse");
  EXPECT_EQ(read_fault<UploadInitResponse>("null"),
            "invalid type: null, expected struct UploadInitResponse");
  EXPECT_EQ(read_fault<UploadChunkResponse>("true"),
            "invalid type: boolean `true`, expected struct UploadChunkResponse");
  EXPECT_EQ(read_fault<PairRedeemResponse>("5"),
            "invalid type: integer `5`, expected struct PairRedeemResponse");
}

}  // namespace
}  // namespace varnel::models
