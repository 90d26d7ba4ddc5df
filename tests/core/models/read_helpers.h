// Test helpers: read a record from JSON text and get the record or the fault text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/read.h"

namespace varnel::testing {

// The record read from the text; a fault fails the calling test.
template <class T>
T read_ok(const std::string& text) {
  auto result = json::read_text<T>(text);
  EXPECT_TRUE(result) << text << "\n  fault: " << (result ? "" : result.error());
  return result ? *result : T{};
}

// The fault text of reading the text, or "(read)" when it reads.
template <class T>
std::string read_fault(const std::string& text) {
  auto result = json::read_text<T>(text);
  return result ? "(read)" : result.error();
}

}  // namespace varnel::testing
