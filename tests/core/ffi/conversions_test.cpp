/*
 * Checks how the server models turn into the flat records handed across the C interface, by
 * calling each record's static from() on a hand-built model and comparing fields. The cases
 * concentrate on what the conversion decides itself: which of two sources wins, whether an empty
 * text counts as missing, and what an absent optional turns into. Enum values become lower-case
 * texts, absent counts become 0 and absent lists become empty ones. Two small builders fill
 * sessions and attachments; the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "cache/safe_file_name.h"
#include "ffi/records.h"
#include "models/kb.h"
#include "models/message.h"
#include "models/push.h"
#include "models/session.h"
#include "models/theme.h"

namespace varnel::ffi {
namespace {

// Leaves all other fields at their defaults, so a test sees only the values it passes in.
models::SupportSession session_with(std::optional<std::string> email,
                                    std::optional<models::CustomerInfo> info) {
  models::SupportSession s;
  s.id = 9;
  s.customer_email = std::move(email);
  s.customer_info = std::move(info);
  return s;
}

// The session's own value wins only when it is present and not empty. Otherwise the customer
// info's value is taken unchanged, so an empty text there stays empty and is not turned into an
// absent value.
TEST(SessionConversion, EmailAndPhoneFallBackToTheCustomerInfo) {
  const models::CustomerInfo info{std::string("Info Name"), std::string("info@x.de"),
                                  std::string("+49 1")};
  struct Case {
    const char* what;
    std::optional<std::string> own;
    std::optional<models::CustomerInfo> info;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"own value wins", "me@x.de", info, "me@x.de"},
      {"empty own value falls back", "", info, "info@x.de"},
      {"absent own value falls back", std::nullopt, info, "info@x.de"},
      {"info value taken as it is, even empty", "", models::CustomerInfo{{}, std::string(), {}},
       ""},
      {"info without the value", "", models::CustomerInfo{}, std::nullopt},
      {"empty own value and no info", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FfiSession::from(session_with(c.own, c.info)).customer_email, c.expected) << c.what;
    models::SupportSession phone = session_with(std::nullopt, c.info);
    phone.customer_phone = c.own;
    if (c.info && c.info->email) phone.customer_info->phone = c.info->email;
    EXPECT_EQ(FfiSession::from(phone).customer_phone, c.expected) << c.what;
  }
}

// Unlike email and phone, an empty customer name is passed on although the info holds "Info". The
// display name must equal the model's own display_name(), and an unread count that was never set
// comes out as 0.
TEST(SessionConversion, NameStatusAndCounts) {
  models::SupportSession s = session_with(std::nullopt, models::CustomerInfo{std::string("Info")});
  s.customer_name = "";
  s.status = models::SessionStatus::Unknown;
  s.last_message = "Hallo";
  FfiSession out = FfiSession::from(s);
  EXPECT_EQ(out.customer_name, "");  // no fallback for the name itself
  EXPECT_EQ(out.display_name, s.display_name());
  EXPECT_EQ(out.status, "unknown");
  EXPECT_EQ(out.unread_count, 0);
  EXPECT_EQ(out.last_message, "Hallo");

  s.status = models::SessionStatus::Queue;
  s.unread_count = 4;
  out = FfiSession::from(s);
  EXPECT_EQ(out.status, "queue");
  EXPECT_EQ(out.unread_count, 4);
}

// URL and size are derived from the id, so the converted message shows which attachment it came
// from: id 1 gives ".../files/1" and 100 bytes, id 6 gives ".../files/6" and 600.
models::Attachment attachment(std::int64_t id, std::optional<std::string> original,
                              std::optional<std::string> filename) {
  models::Attachment a;
  a.id = id;
  a.original_name = std::move(original);
  a.filename = std::move(filename);
  a.file_url = "https://x/files/" + std::to_string(id);
  a.filesize = id * 100;
  a.mimetype = "image/png";
  return a;
}

// The record has room for one attachment, so the later entries in the list are dropped. Its name
// passes through safe_file_name, which reduces "../../etc/passwd" to "passwd", so path parts sent
// by the server do not reach the user interface.
TEST(MessageConversion, OnlyTheFirstAttachmentWithASafeName) {
  models::Message m;
  m.id = 1;
  m.session_id = 2;
  m.sender_type = models::MessageSender::Customer;
  m.message_type = models::MessageType::File;
  m.attachments = {attachment(1, std::string("../../etc/passwd"), std::string("b.png")),
                   attachment(2, std::string("second.png"), {}), attachment(3, {}, {})};
  FfiMessage out = FfiMessage::from(m);
  EXPECT_EQ(out.sender_type, "customer");
  EXPECT_EQ(out.message_type, "file");
  EXPECT_EQ(out.attachment_url, "https://x/files/1");
  EXPECT_EQ(out.attachment_name, cache::safe_file_name("../../etc/passwd"));
  EXPECT_EQ(out.attachment_name, "passwd");
  EXPECT_EQ(out.attachment_size, 100);
  EXPECT_EQ(out.attachment_mime, "image/png");

  // An original name that is present but empty still wins over the file name "b.png"; only an
  // absent one lets the file name in, as the next case shows.
  m.attachments = {attachment(4, std::string(""), std::string("b.png"))};
  EXPECT_EQ(FfiMessage::from(m).attachment_name, cache::safe_file_name(""));
  m.attachments = {attachment(5, std::nullopt, std::string("dir/b.png"))};
  EXPECT_EQ(FfiMessage::from(m).attachment_name, "b.png");
  // Without either name the attachment is still reported with its URL and size; only the name is
  // absent.
  m.attachments = {attachment(6, std::nullopt, std::nullopt)};
  out = FfiMessage::from(m);
  EXPECT_EQ(out.attachment_name, std::nullopt);
  EXPECT_EQ(out.attachment_url, "https://x/files/6");
  EXPECT_EQ(out.attachment_size, 600);

  // This assertion group separates "no attachment" from "attachment without a name": here all four
  // attachment fields are absent.
  m.attachments.clear();
  out = FfiMessage::from(m);
  EXPECT_EQ(out.attachment_url, std::nullopt);
  EXPECT_EQ(out.attachment_name, std::nullopt);
  EXPECT_EQ(out.attachment_size, std::nullopt);
  EXPECT_EQ(out.attachment_mime, std::nullopt);
}

// An absent visibility gives the same text as the Unknown value, so a reader of the record cannot
// tell the two apart. Counts that are missing in the model become 0, while relevance is passed on
// as an optional value.
TEST(KbConversion, VisibilityTextsAndCounts) {
  struct Case {
    std::optional<models::KBVisibility> visibility;
    const char* text;
  };
  const Case cases[] = {{models::KBVisibility::Public, "public"},
                        {models::KBVisibility::Internal, "internal"},
                        {models::KBVisibility::AgentOnly, "agent_only"},
                        {models::KBVisibility::Unknown, "unknown"},
                        {std::nullopt, "unknown"}};
  for (const auto& c : cases) {
    models::KBArticle a;
    a.visibility = c.visibility;
    EXPECT_EQ(FfiKbArticle::from(a).visibility, c.text);
  }
  models::KBArticle a;
  a.helpful_yes = 3;
  // 0.25 has an exact binary form, so the plain equality check below is reliable.
  a.relevance = 0.25;
  FfiKbArticle out = FfiKbArticle::from(a);
  EXPECT_EQ(out.views_count, 0);
  EXPECT_EQ(out.helpful_yes, 3);
  EXPECT_EQ(out.helpful_no, 0);
  EXPECT_EQ(out.relevance, 0.25);
}

// The conversion recurses through the children: root 1 holds 2, which holds 3. The leaf's absent
// child list becomes an empty one, while the root's absent count stays absent.
TEST(KbConversion, CategoryTreeKeepsEveryLevel) {
  models::KBCategory leaf{3, "c", 2, std::nullopt};
  models::KBCategory mid{2, "b", 1, std::vector<models::KBCategory>{leaf}};
  models::KBCategory root{1, "a", std::nullopt, std::vector<models::KBCategory>{mid}};
  FfiKbCategory expected{
      1, "a", std::nullopt, {FfiKbCategory{2, "b", 1, {FfiKbCategory{3, "c", 2, {}}}}}};
  EXPECT_EQ(FfiKbCategory::from(root), expected);
}

// The brand name is the brand's own name if it is not empty, and otherwise the theme name: ""
// gives "Nacht", then "Varnel" wins once it is set. The brand's second text, "sub", is not used
// for it.
TEST(ThemeConversion, PalettesAndBrandName) {
  models::ThemeConfig theme;
  theme.theme_name = "Nacht";
  theme.brand = models::ThemeBrand{std::string(""), std::string("sub")};
  EXPECT_EQ(FfiTheme::from(theme),
            (FfiTheme{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Nacht"}));

  theme.brand->name = "Varnel";
  // Of the dark palette only the third colour is carried over, into the record's fourth field;
  // "#111" and "#222" do not appear in the result.
  theme.colors = models::ThemeColors{std::nullopt, models::ThemePalette{"#111", "#222", "#333"}};
  EXPECT_EQ(FfiTheme::from(theme),
            (FfiTheme{std::nullopt, std::nullopt, std::nullopt, "#333", "Varnel"}));

  // The light palette fills the first three fields one by one, so its missing middle colour stays
  // absent and is not replaced by a neighbour.
  theme.colors->light = models::ThemePalette{"#aaa", std::nullopt, "#ccc"};
  theme.colors->dark.reset();
  EXPECT_EQ(FfiTheme::from(theme),
            (FfiTheme{"#aaa", std::nullopt, "#ccc", std::nullopt, "Varnel"}));

  // With neither a brand nor a theme name there is nothing to fall back on, and the name is absent
  // instead of empty.
  theme.brand.reset();
  theme.theme_name.reset();
  EXPECT_EQ(FfiTheme::from(theme).brand_name, std::nullopt);
}

TEST(PushConversion, MissingTopicsGiveAnEmptyList) {
  models::PushConfig config;
  config.enabled = true;
  config.relay_url = "wss://relay";
  FfiPushConfig out = FfiPushConfig::from(config);
  EXPECT_TRUE(out.enabled);
  EXPECT_EQ(out.relay_url, "wss://relay");
  EXPECT_TRUE(out.topics.empty());
  config.topics = std::vector<std::string>{"support:message"};
  EXPECT_EQ(FfiPushConfig::from(config).topics, std::vector<std::string>{"support:message"});
}

}  // namespace
}  // namespace varnel::ffi
