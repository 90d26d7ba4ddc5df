// The expected checksum of every interface operation, computed at compile time from the table.
#pragma once

#include <cstdint>
#include <string_view>

#include "varnel/interface_table.h"

namespace varnel::iface {

inline constexpr std::uint32_t kContractVersion = VARNEL_CONTRACT_VERSION;

// FNV-1a over the operation's definition text, folded to 16 bits.
constexpr std::uint16_t checksum(std::string_view definition) {
  std::uint32_t hash = 2166136261u;
  for (char c : definition) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

enum class Family : std::uint8_t { Constructor, Method, Function, Listener };

struct OperationInfo {
  Family family;
  std::string_view object;  // empty for functions
  std::string_view name;
  std::string_view definition;  // canonical text the checksum is taken over
  std::uint16_t checksum;
};

}  // namespace varnel::iface

// Canonical definition text: family, object, name, arguments with their types, result, error.
#define VARNEL_DEFINITION_ARG_(name, type) " " #name ": " #type ";"
#define VARNEL_DEFINITION_OBJ_(family, Object, name, args, result, error) \
#family " " #Object "." #name "(" args " ) -> " #result " ! " #error
#define VARNEL_OPERATION_INFO_(family_enum, family, Object, name, args, result, error) \
  ::varnel::iface::OperationInfo{                                                      \
      ::varnel::iface::Family::family_enum, #Object, #name,                            \
      VARNEL_DEFINITION_OBJ_(family, Object, name, args, result, error),               \
      ::varnel::iface::checksum(                                                       \
          VARNEL_DEFINITION_OBJ_(family, Object, name, args, result, error))},
#define VARNEL_INFO_CONSTRUCTOR_(object_lc, Object, name, args, result, error) \
  VARNEL_OPERATION_INFO_(Constructor, constructor, Object, name, args, result, error)
#define VARNEL_INFO_METHOD_(object_lc, Object, name, args, result, error) \
  VARNEL_OPERATION_INFO_(Method, method, Object, name, args, result, error)
#define VARNEL_INFO_LISTENER_(object_lc, Object, name, args, result, error) \
  VARNEL_OPERATION_INFO_(Listener, listener, Object, name, args, result, error)
#define VARNEL_INFO_FUNCTION_(name, args, result, error)        \
  ::varnel::iface::OperationInfo{                               \
      ::varnel::iface::Family::Function, "", #name,             \
      "function " #name "(" args " ) -> " #result " ! " #error, \
      ::varnel::iface::checksum("function " #name "(" args " ) -> " #result " ! " #error)},

namespace varnel::iface {

// Every operation of the interface, in table order (77 entries).
inline constexpr OperationInfo kOperations[] = {
    VARNEL_INTERFACE(VARNEL_INFO_CONSTRUCTOR_, VARNEL_INFO_METHOD_, VARNEL_INFO_FUNCTION_,
                     VARNEL_INFO_LISTENER_, VARNEL_DEFINITION_ARG_)};

inline constexpr std::size_t kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);
static_assert(kOperationCount == 77);

// The checksum of one operation by object and name ("" for functions); 0 when there is none.
constexpr std::uint16_t checksum_of(std::string_view object, std::string_view name) {
  for (const auto& op : kOperations) {
    if (op.object == object && op.name == name) return op.checksum;
  }
  return 0;
}

}  // namespace varnel::iface
