// Pins every interface record's field layout: the core's own writer writes a record whose fields
// all hold different values, and the app's reader must find each value under the same field name.
// A round trip on one side cannot notice two same-typed fields swapped; this test does.
#include <gtest/gtest.h>

#include <boost/pfr/core.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "bindings/record_converters.h"
#include "bindings/records.h"
#include "ffi/accounts_object.h"
#include "ffi/api_error.h"
#include "ffi/functions.h"
#include "ffi/records.h"
#include "ffi/writer.h"

namespace {

namespace app = varnel::app::bindings;
namespace core = varnel::ffi;

// One field as both halves name it.
template <class CoreMember, class AppMember>
struct Field {
  // Pointers to members, so one pair serves any object of the two records: Filler uses only core,
  // Comparer uses both. name is the app's field name and shows up in the path of a failure.
  CoreMember core;
  AppMember app;
  const char* name;
};

template <class CoreMember, class AppMember>
constexpr Field<CoreMember, AppMember> field(CoreMember c, AppMember a, const char* name) {
  return {c, a, name};
}

// Layout<AppRecord>: the matching core record and the pairs of field names, one per field.
template <class AppRecord>
struct Layout;

// C and A are declared first because F, used in the arguments, refers to them; F therefore works
// only inside this macro. The arguments are variadic since the number of fields differs from
// record to record.
#define PIN_LAYOUT(Record, ...)                                             \
  template <>                                                               \
  struct Layout<app::Record> {                                              \
    using C = core::Record;                                                 \
    using A = app::Record;                                                  \
    static constexpr auto fields() { return std::make_tuple(__VA_ARGS__); } \
  };
#define F(core_name, app_name) field(&C::core_name, &A::app_name, #app_name)

// A pair says which two names mean the same value, such as base_url and baseUrl. The order within
// a list does not affect the check, as the order of the bytes comes from the core's writer and the
// app's reader. The number of pairs does, and the test compares it with both records.
PIN_LAYOUT(FfiAccount, F(base_url, baseUrl), F(user_id, userId), F(label, label),
           F(user_name, userName), F(email, email), F(key, key))
PIN_LAYOUT(FfiAgentUser, F(id, id), F(name, name), F(email, email), F(display_name, displayName))
PIN_LAYOUT(FfiAuth, F(token, token), F(expires_at, expiresAt), F(token_id, tokenId), F(user, user))
PIN_LAYOUT(FfiPermissions, F(chat, chat), F(assign, assign), F(manage_chat, manageChat),
           F(kb_view, kbView), F(kb_edit, kbEdit), F(kb_manage, kbManage))
PIN_LAYOUT(FfiMe, F(user, user), F(permissions, permissions))
PIN_LAYOUT(FfiAgentTokenInfo, F(id, id), F(device_name, deviceName), F(platform, platform),
           F(last_used_at, lastUsedAt), F(expires_at, expiresAt), F(created_at, createdAt))
PIN_LAYOUT(FfiApproval, F(id, id), F(number, number), F(number_text, numberText), F(code, code),
           F(code_grouped, codeGrouped), F(qr, qr), F(expires_in, expiresIn),
           F(poll_code, pollCode))
PIN_LAYOUT(FfiLoginTexts, F(title, title), F(number_hint, numberHint), F(waiting, waiting),
           F(approved, approved), F(other_ways, otherWays), F(qr_hint, qrHint), F(renew, renew),
           F(use_code, useCode), F(use_phone, usePhone), F(code_field, codeField),
           F(code_hint, codeHint), F(cancel, cancel), F(code_required, codeRequired),
           F(code_invalid, codeInvalid), F(setup_incomplete, setupIncomplete), F(denied, denied),
           F(expired, expired), F(setup_required, setupRequired),
           F(totp_not_allowed, totpNotAllowed), F(throttled, throttled))
PIN_LAYOUT(FfiQrMatrix, F(size, size), F(dark, dark))
PIN_LAYOUT(FfiPairingUri, F(host, host), F(pairing_id, pairingId),
           F(server_public_key, serverPublicKey))
PIN_LAYOUT(FfiPairOutcome, F(token, token), F(expires_at, expiresAt), F(token_id, tokenId),
           F(user_name, userName), F(base_url, baseUrl))
PIN_LAYOUT(FfiSession, F(id, id), F(customer_name, customerName), F(customer_email, customerEmail),
           F(customer_phone, customerPhone), F(display_name, displayName), F(status, status),
           F(assigned_agent_id, assignedAgentId), F(assigned_agent_name, assignedAgentName),
           F(department_id, departmentId), F(last_message, lastMessage),
           F(last_message_at, lastMessageAt), F(unread_count, unreadCount),
           F(created_at, createdAt))
PIN_LAYOUT(FfiSessionList, F(sessions, sessions), F(queue_count, queueCount))
PIN_LAYOUT(FfiStats, F(bot_active, botActive), F(queued, queued), F(active, active))
PIN_LAYOUT(FfiMessage, F(id, id), F(session_id, sessionId), F(sender_type, senderType),
           F(sender_id, senderId), F(sender_name, senderName), F(message_type, messageType),
           F(body, body), F(created_at, createdAt), F(attachment_url, attachmentUrl),
           F(attachment_name, attachmentName), F(attachment_size, attachmentSize),
           F(attachment_mime, attachmentMime))
PIN_LAYOUT(FfiGetSession, F(session, session), F(messages, messages), F(has_more, hasMore))
PIN_LAYOUT(FfiCustomerHistory, F(customer_id, customerId), F(sessions, sessions))
PIN_LAYOUT(FfiAiResult, F(suggestion, suggestion), F(summary, summary), F(used_tokens, usedTokens))
PIN_LAYOUT(FfiKbArticle, F(id, id), F(title, title), F(content, content), F(tags, tags),
           F(category_id, categoryId), F(visibility, visibility), F(views_count, viewsCount),
           F(helpful_yes, helpfulYes), F(helpful_no, helpfulNo), F(relevance, relevance))
PIN_LAYOUT(FfiKbCategory, F(id, id), F(name, name), F(parent_id, parentId), F(children, children))
PIN_LAYOUT(FfiKbList, F(articles, articles), F(total, total), F(page, page), F(per_page, perPage),
           F(pages, pages))
PIN_LAYOUT(FfiCannedResponse, F(id, id), F(shortcut, shortcut), F(title, title), F(body, body),
           F(category, category))
PIN_LAYOUT(FfiDepartment, F(id, id), F(name, name), F(description, description),
           F(is_active, isActive), F(sort_order, sortOrder), F(auto_assign, autoAssign))
PIN_LAYOUT(FfiDepartmentMember, F(id, id), F(name, name), F(email, email))
PIN_LAYOUT(FfiDepartmentMembers, F(members, members), F(all_agents, allAgents))
PIN_LAYOUT(FfiPushConfig, F(enabled, enabled), F(relay_url, relayUrl), F(product, product),
           F(topics, topics))
PIN_LAYOUT(FfiTheme, F(primary, primary), F(primary_dark, primaryDark), F(accent, accent),
           F(accent_dark, accentDark), F(brand_name, brandName))

#undef F
#undef PIN_LAYOUT

// The app record that matches a core record; void for every other type.
template <class C>
struct AppOf {
  using type = void;
};
#define MAP_RECORD(R)     \
  template <>             \
  struct AppOf<core::R> { \
    using type = app::R;  \
  };
// The same list also drives the typed cases and their names, so a record added to it needs only a
// PIN_LAYOUT here. Layout has no general definition, so a record without one does not compile.
VARNEL_FOR_EACH_RECORD(MAP_RECORD)
#undef MAP_RECORD

template <class C>
concept CoreRecord = !std::is_void_v<typename AppOf<C>::type>;

// Hands out a new value for every field it fills. Numbers and texts never repeat; a flag takes
// bit `round` of its field's number, so over enough rounds any two flags differ at least once.
struct Filler {
  int round = 0;
  // Runs on through nested records and lists and starts again with each new Filler, so a field has
  // the same number in every round; the flags rely on that.
  std::int64_t next = 0;
  // How many lists the value now being filled lies inside.
  int depth = 0;

  std::int64_t fresh() { return ++next; }

  // The high bytes all differ, as in 0x0102030405060001 for the first value, so a wrong byte order
  // or width changes the number. The low two bytes leave the counter room up to 65535.
  void fill(std::int64_t& v) { v = 0x0102030405060000 + fresh(); }
  void fill(std::uint32_t& v) { v = 0x01020000U + static_cast<std::uint32_t>(fresh()); }
  // A quarter is exact in binary, so the value must come back equal to the last bit and the
  // comparison needs no tolerance.
  void fill(double& v) { v = static_cast<double>(fresh()) + 0.25; }
  // Flag number 5 is binary 101: true in round 0, false in round 1, true in round 2. Number 7,
  // binary 111, agrees with it in round 0 and differs in round 1.
  void fill(bool& v) { v = ((fresh() >> round) & 1) != 0; }
  // The two characters at the end take two and three bytes in UTF-8, so the length in bytes
  // differs from the length in characters.
  void fill(std::string& v) { v = "Feld " + std::to_string(fresh()) + " \xC3\xA4\xE2\x82\xAC"; }
  template <class T>
  void fill(std::optional<T>& v) {
    // Filled in every case, because an absent value could not show which field it belongs to.
    fill(v.emplace());
  }
  // vector<bool> hands out proxies and not bool&, so the general version below could not fill its
  // elements.
  void fill(std::vector<bool>& v) {
    v.clear();
    for (int i = 0; i < 3; ++i) v.push_back(((fresh() >> round) & 1) != 0);
  }
  template <class T>
  void fill(std::vector<T>& v) {
    v.clear();
    // Records that hold themselves (category trees) stop after two levels.
    if (depth >= 2) return;
    // For a category, its list gets 2 children, each of these gets 2 of its own, and at depth 2
    // the lists stay empty: 6 categories below the first. The count is lowered again after the
    // loop, so that a list in a later field is filled too.
    ++depth;
    v.resize(2);
    for (T& item : v) fill(item);
    --depth;
  }
  template <CoreRecord C>
  void fill(C& record) {
    // Each field goes to the overload for its type; a nested record comes back to this one with
    // its own Layout.
    std::apply([&](const auto&... f) { (fill(record.*(f.core)), ...); },
               Layout<typename AppOf<C>::type>::fields());
  }
};

// Checks that the app's value equals the core's, naming the field path on a mismatch.
struct Comparer {
  // The four plain types have overloads of their own. A field that is, say, int64 in the core and
  // uint32 in the app fits two of them equally well, so the call is ambiguous and does not
  // compile.
  void same(const std::int64_t& c, const std::int64_t& a, const std::string& path) {
    EXPECT_EQ(c, a) << path;
  }
  void same(const std::uint32_t& c, const std::uint32_t& a, const std::string& path) {
    EXPECT_EQ(c, a) << path;
  }
  void same(const double& c, const double& a, const std::string& path) { EXPECT_EQ(c, a) << path; }
  void same(bool c, bool a, const std::string& path) { EXPECT_EQ(c, a) << path; }
  void same(const std::string& c, const QString& a, const std::string& path) {
    EXPECT_EQ(c, a.toStdString()) << path;
  }
  template <class C, class A>
  void same(const std::optional<C>& c, const std::optional<A>& a, const std::string& path) {
    // Stops before *a is read from an empty optional. ASSERT leaves only this function, so the
    // record's other fields are still compared.
    ASSERT_EQ(c.has_value(), a.has_value()) << path;
    if (c) same(*c, *a, path);
  }
  template <class C, class A>
  void same(const std::vector<C>& c, const QList<A>& a, const std::string& path) {
    // The app's list is read with the core's indexes, so the lengths must be known to agree first.
    ASSERT_EQ(c.size(), static_cast<size_t>(a.size())) << path;
    for (size_t i = 0; i < c.size(); ++i) {
      same(c[i], a[static_cast<qsizetype>(i)], path + "[" + std::to_string(i) + "]");
    }
  }
  template <CoreRecord C>
  void same(const C& c, const typename AppOf<C>::type& a, const std::string& path) {
    using A = typename AppOf<C>::type;
    // The path grows on the way down: the body of the second message in FfiGetSession is reported
    // as ".messages[1].body".
    std::apply([&](const auto&... f) { (same(c.*(f.core), a.*(f.app), path + "." + f.name), ...); },
               Layout<A>::fields());
  }
};

template <class A>
class RecordLayout : public ::testing::Test {};

// APP_RECORD puts a comma before each record, so the expanded list begins with one. The void in
// front of it makes the argument list valid and is dropped here as Unused.
template <class Unused, class... Records>
struct RecordTypes {
  using type = ::testing::Types<Records...>;
};
#define APP_RECORD(R) , app::R
using AllRecords = RecordTypes<void VARNEL_FOR_EACH_RECORD(APP_RECORD)>::type;
#undef APP_RECORD

// Names each typed case after its record.
template <class A>
constexpr const char* recordName = nullptr;
#define RECORD_NAME(R) \
  template <>          \
  constexpr const char* recordName<app::R> = #R;
VARNEL_FOR_EACH_RECORD(RECORD_NAME)
#undef RECORD_NAME

struct RecordNames {
  template <class A>
  static std::string GetName(int) {
    return recordName<A>;
  }
};

TYPED_TEST_SUITE(RecordLayout, AllRecords, RecordNames);

TYPED_TEST(RecordLayout, EveryFieldArrivesUnderItsOwnName) {
  using A = TypeParam;
  using C = typename Layout<A>::C;
  constexpr size_t pinned = std::tuple_size_v<decltype(Layout<A>::fields())>;
  // Together with the core's count below, this stops the build when either record gains a field
  // that the list does not pin.
  static_assert(pinned == std::tuple_size_v<decltype(std::declval<const A&>().fields())>,
                "every field of the app's record is pinned");
  static_assert(pinned == boost::pfr::tuple_size_v<C>,
                "every field of the core's record is pinned");

  // Six rounds give every flag of a record (fewer than 64) a pattern of its own.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Filler filler{.round = round};
    C written{};
    filler.fill(written);

    core::Writer writer;
    core::Codec<C>::write(writer, written);
    const auto bytes = writer.array().bytes();
    app::ByteReader reader(bytes.data(), bytes.size());
    const A read = app::FfiConverter<A>::read(reader);
    // Bytes left over would mean that the core wrote more than the app reads, such as a further
    // field at the end.
    EXPECT_EQ(reader.remaining(), 0U);
    Comparer{}.same(written, read, "");
  }
}

}  // namespace
