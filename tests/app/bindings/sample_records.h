// One filled-in value of every interface record, for round trips and stand-in results.
#pragma once

#include <cmath>

#include "bindings/records.h"

namespace varnel::app::bindings::testing {

// Builds fixed example records that tests write, read back and compare, or hand out as scripted
// results. Larger records are put together from the smaller builders, so a change to this user
// also reaches the sample auth and me records. The values are given by position and must follow
// the field order of each record. Absent and present optionals are mixed so that both forms get
// written.
inline FfiAgentUser sampleAgentUser() {
  return {7, "Ada", std::nullopt, "Ada L."};
}
inline FfiPermissions samplePermissions() {
  return {true, false, true, true, false, true};
}
inline FfiApproval sampleApproval() {
  return {"ab12", 7, "07", "ABCDEFGH", "ABCD EFGH", "qr-text", 120, "APRab12"};
}
inline FfiSession sampleSession() {
  return {42,           "Kundin", std::nullopt,          "+49 1", "Kundin", "queue", 3, "Bo",
          std::nullopt, "Hallo",  "2026-12-16 10:00:00", 2,       ""};
}
// The malformed-buffer test counts bytes in this value: "customer" must stay eight letters long
// and the next field absent, and the MIME text must come last with more than three letters.
inline FfiMessage sampleMessage() {
  return {9,       42,           "customer",    std::nullopt, "Kundin", "file",
          "Anbei", "2026-12-16", "https://s/f", "a.pdf",      1234,     "application/pdf"};
}
inline FfiKbArticle sampleArticle() {
  return {5, "Titel", "Inhalt", {"a", "b"}, 3, "public", 10, 2, 1, 0.75};
}
// Three levels deep, so the converter has to recurse: 1 holds 2 and 4, and 2 holds 3. The third
// field repeats the id one level up.
inline FfiKbCategory sampleCategoryTree() {
  FfiKbCategory leaf{3, "Blatt", 2, {}};
  FfiKbCategory middle{2, "Mitte", 1, {leaf}};
  return {1, "Wurzel", std::nullopt, {middle, FfiKbCategory{4, "Zweig", 1, {}}}};
}

inline FfiAccount sampleAccount() {
  return {"https://s.example", 7, "s.example", "Ada", std::nullopt, "https://s.example#7"};
}
inline FfiAuth sampleAuth() {
  return {"tok", "2027-01-01", 11, sampleAgentUser()};
}
inline FfiMe sampleMe() {
  return {sampleAgentUser(), samplePermissions()};
}
inline FfiAgentTokenInfo sampleTokenInfo() {
  return {11, "Laptop", "linux", std::nullopt, "2027-01-01", "2026-01-01"};
}
// Each text is different, so a field read into the wrong place breaks equality.
inline FfiLoginTexts sampleLoginTexts() {
  return {"t1",  "t2",  "t3",  "t4",  "t5",  "t6",  "t7",  "t8",  "t9",  "t10",
          "t11", "t12", "t13", "t14", "t15", "t16", "t17", "t18", "t19", "t20"};
}
// The list holds size times size cells, here 2 * 2 = 4.
inline FfiQrMatrix sampleQr() {
  return {2, {true, false, false, true}};
}
inline FfiPairingUri samplePairingUri() {
  return {"s.example", QString(64, u'a'), "key"};
}
inline FfiPairOutcome samplePairOutcome() {
  return {"tok", std::nullopt, 3, "Ada", "https://s.example"};
}
// The count of 4 is a field of its own and need not match the two sessions listed.
inline FfiSessionList sampleSessionList() {
  return {{sampleSession(), sampleSession()}, 4};
}
inline FfiStats sampleStats() {
  return {1, 2, 3};
}
inline FfiGetSession sampleGetSession() {
  return {sampleSession(), {sampleMessage()}, true};
}
inline FfiCustomerHistory sampleHistory() {
  return {std::nullopt, {sampleSession()}};
}
inline FfiAiResult sampleAiResult() {
  return {"Vorschlag", std::nullopt, 99};
}
inline FfiKbList sampleKbList() {
  return {{sampleArticle()}, 1, 1, 20, 1};
}
inline FfiCannedResponse sampleCanned() {
  return {1, "/hi", "Gruß", "Hallo!", std::nullopt};
}
// The third field is optional; here it is present but empty.
inline FfiDepartment sampleDepartment() {
  return {1, "Support", "", true, 2, false};
}
inline FfiDepartmentMember sampleMember() {
  return {7, "Ada", std::nullopt};
}
inline FfiDepartmentMembers sampleMembers() {
  return {{sampleMember()}, {sampleMember(), {8, "Bo", "b@x"}}};
}
inline FfiPushConfig samplePushConfig() {
  return {true, "wss://relay", "support", {"t"}};
}
inline FfiTheme sampleTheme() {
  return {"#112233", std::nullopt, "#445566", "#778899", "Marke"};
}

}  // namespace varnel::app::bindings::testing
