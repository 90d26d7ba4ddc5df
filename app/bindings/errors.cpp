/*
 * Carries the core's declared error from its wire form to a thrown FfiApiError, and renders and
 * hashes it. A failed call reaches throwFfiApiError, which lifts the buffer through the read
 * functions here; the write functions mirror them field by field. Wire numbers are one above the
 * enum value or variant index, so enums, variant, name tables and the switch in read have to keep
 * the same order.
 */
#include "bindings/errors.h"

#include <array>
#include <utility>

#include "bindings/fatal.h"

namespace varnel::app::bindings {
namespace {

// Indexed by FfiApiError::Kind, so Forbidden, with value 3, must be the fourth name.
constexpr std::array<const char*, 10> kErrorCaseNames = {
    "LoginFailed", "TwoFactor",   "Unauthorized", "Forbidden", "NotFound",
    "Conflict",    "RateLimited", "Server",       "Network",   "Decoding"};

// Indexed by the variant's index; a new alternative needs its name here, or the lookup runs past
// the end.
constexpr std::array<const char*, 10> kStateCaseNames = {
    "required",        "invalid",        "notSetUp",        "approvalRequired",
    "approvalPending", "approvalDenied", "approvalExpired", "phoneSetupRequired",
    "totpNotAllowed",  "throttled"};

QString quoted(const QString& text) {
  QString out = QStringLiteral("\"");
  for (QChar c : text) {
    // Escapes quotes and backslashes so the end of a field stays recognisable: a"b becomes "a\"b".
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  return out + u'"';
}

QString renderApproval(const FfiApproval& a) {
  return QStringLiteral(
             "FfiApproval(id: %1, number: %2, numberText: %3, code: %4, codeGrouped: %5, qr: %6, "
             "expiresIn: %7, pollCode: %8)")
      .arg(quoted(a.id))
      .arg(a.number)
      .arg(quoted(a.numberText), quoted(a.code), quoted(a.codeGrouped), quoted(a.qr))
      .arg(a.expiresIn)
      .arg(quoted(a.pollCode));
}

QString renderState(const FfiTwoFactorState& state) {
  QString text = QStringLiteral("varnel::app::bindings::FfiTwoFactorState::") +
                 QLatin1String(kStateCaseNames[state.value.index()]);
  // Only two of the states carry a field; the others render as the bare case name.
  if (const auto* required = std::get_if<FfiTwoFactorState::Required>(&state.value)) {
    text +=
        QStringLiteral("(approvalAvailable: %1)")
            .arg(required->approvalAvailable ? QStringLiteral("true") : QStringLiteral("false"));
  } else if (const auto* approval =
                 std::get_if<FfiTwoFactorState::ApprovalRequired>(&state.value)) {
    text += QStringLiteral("(approval: %1)").arg(renderApproval(approval->approval));
  }
  return text;
}

}  // namespace

FfiApiError::FfiApiError(Kind kind, QString detail) : kind_(kind), detail_(std::move(detail)) {
  // This constructor leaves state_ empty, which would break the rule that a TwoFactor error has a
  // state.
  if (kind == Kind::TwoFactor) fatalError("a TwoFactor error needs its state");
  what_ = debugDescription().toStdString();
}

FfiApiError::FfiApiError(FfiTwoFactorState state, QString detail)
    : kind_(Kind::TwoFactor), state_(std::move(state)), detail_(std::move(detail)) {
  what_ = debugDescription().toStdString();
}

QString FfiApiError::debugDescription() const {
  QString text = QStringLiteral("varnel::app::bindings::FfiApiError::") +
                 QLatin1String(kErrorCaseNames[static_cast<size_t>(kind_)]) + u'(';
  // A NotFound error with the detail gone has no state and ends in FfiApiError::NotFound(detail:
  // "gone").
  if (state_) text += QStringLiteral("state: ") + renderState(*state_) + QStringLiteral(", ");
  return text + QStringLiteral("detail: ") + quoted(detail_) + u')';
}

size_t qHash(const FfiTwoFactorState& value, size_t seed) {
  // The index goes in first, so states without fields still feed different values into the hash.
  seed = hashing::add(seed, static_cast<int64_t>(value.value.index()));
  if (const auto* required = std::get_if<FfiTwoFactorState::Required>(&value.value)) {
    seed = hashing::add(seed, required->approvalAvailable);
  } else if (const auto* approval =
                 std::get_if<FfiTwoFactorState::ApprovalRequired>(&value.value)) {
    seed = hashing::add(seed, approval->approval);
  }
  return seed;
}

size_t qHash(const FfiApiError& value, size_t seed) {
  seed = hashing::add(seed, static_cast<int64_t>(value.kind()));
  // Equal errors agree on whether a state is present, so skipping an absent one keeps their hashes
  // equal.
  if (value.state()) seed = hashing::combine(seed, qHash(*value.state()));
  return hashing::add(seed, value.detail());
}

FfiTwoFactorState FfiConverter<FfiTwoFactorState>::read(ByteReader& reader) {
  using S = FfiTwoFactorState;
  // Case numbers start at 1, and only 1 and 4 are followed by fields. A 0 or an 11 is refused as
  // an unknown case.
  switch (reader.readInt<int32_t>()) {
    case 1:
      return S{S::Required{FfiConverter<bool>::read(reader)}};
    case 2:
      return S{S::Invalid{}};
    case 3:
      return S{S::NotSetUp{}};
    case 4:
      return S{S::ApprovalRequired{FfiConverter<FfiApproval>::read(reader)}};
    case 5:
      return S{S::ApprovalPending{}};
    case 6:
      return S{S::ApprovalDenied{}};
    case 7:
      return S{S::ApprovalExpired{}};
    case 8:
      return S{S::PhoneSetupRequired{}};
    case 9:
      return S{S::TotpNotAllowed{}};
    case 10:
      return S{S::Throttled{}};
    default:
      throw BindingError::unexpectedEnumCase();
  }
}

void FfiConverter<FfiTwoFactorState>::write(const FfiTwoFactorState& value, ByteWriter& writer) {
  // ApprovalRequired has index 3 and is written as 4, the number read() expects.
  writer.writeInt<int32_t>(static_cast<int32_t>(value.value.index()) + 1);
  if (const auto* required = std::get_if<FfiTwoFactorState::Required>(&value.value)) {
    FfiConverter<bool>::write(required->approvalAvailable, writer);
  } else if (const auto* approval =
                 std::get_if<FfiTwoFactorState::ApprovalRequired>(&value.value)) {
    FfiConverter<FfiApproval>::write(approval->approval, writer);
  }
}

FfiApiError FfiConverter<FfiApiError>::read(ByteReader& reader) {
  const int32_t number = reader.readInt<int32_t>();
  // Number 2 is the one error with a state ahead of its detail. It must be handled before the cast
  // below, as the other constructor ends the process for TwoFactor.
  if (number == 2) {
    // Read in a statement of its own because C++ does not fix the order in which arguments are
    // evaluated, and the state's bytes come before the detail's.
    FfiTwoFactorState state = FfiConverter<FfiTwoFactorState>::read(reader);
    return FfiApiError(std::move(state), FfiConverter<QString>::read(reader));
  }
  // Checked before the cast, so 10 becomes Decoding (value 9) and 11 never turns into a Kind
  // without a name.
  if (number < 1 || number > 10) throw BindingError::unexpectedEnumCase();
  return FfiApiError(static_cast<FfiApiError::Kind>(number - 1),
                     FfiConverter<QString>::read(reader));
}

void FfiConverter<FfiApiError>::write(const FfiApiError& value, ByteWriter& writer) {
  writer.writeInt<int32_t>(static_cast<int32_t>(value.kind()) + 1);
  // The state has to precede the detail, since read() takes them in that order.
  if (value.state()) FfiConverter<FfiTwoFactorState>::write(*value.state(), writer);
  FfiConverter<QString>::write(value.detail(), writer);
}

void throwFfiApiError(CoreLibrary& library, ByteBuffer error_buf) {
  // lift() releases the buffer before it returns, so the error thrown owns its data and needs
  // nothing more from the core.
  throw FfiConverter<FfiApiError>::lift(library, error_buf);
}

}  // namespace varnel::app::bindings
