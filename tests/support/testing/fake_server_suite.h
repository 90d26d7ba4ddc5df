// A GoogleTest fixture whose tests share one fake support server per suite, reset before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "testing/fake_server.h"

namespace varnel::testing {

class FakeServerSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() { start_server(); }
  static void TearDownTestSuite() { server_.reset(); }

 protected:
  static void start_server(FakeServerOptions options = {}) {
    server_ = std::make_unique<FakeServer>(std::move(options));
  }
  void SetUp() override { server_->reset(); }

  static inline std::unique_ptr<FakeServer> server_;
};

}  // namespace varnel::testing
