/*
 * Wraps the core's free functions as C++ calls. callFunction takes the table entry, an error
 * handler and the C++ arguments, and a converter lifts a buffer result into a Qt or record type.
 * Calls with a null handler run inside orFatal and end the process on failure, while
 * fetchWebResource and redeemPairing pass throwFfiApiError and let exceptions reach the caller.
 */
#include "bindings/functions.h"

#include "bindings/errors.h"
#include "bindings/object_call.h"
#include "bindings/record_converters.h"

namespace varnel::app::bindings {

QString coreVersion(CoreLibrary& library) {
  // The lift sits inside orFatal together with the call, so a reply that fails to decode is as
  // fatal as a failed call.
  return orFatal([&] {
    return FfiConverterString::lift(
        library, callFunction(library, nullptr,
                              requireEntry(library.ops().fn_core_version, "core_version")));
  });
}

QString loginAttemptNew(CoreLibrary& library) {
  return orFatal([&] {
    return FfiConverterString::lift(
        library,
        callFunction(library, nullptr,
                     requireEntry(library.ops().fn_login_attempt_new, "login_attempt_new")));
  });
}

uint64_t loginPollIntervalMs(CoreLibrary& library) {
  return orFatal([&] {
    // The core returns a plain integer here, so the result goes back without a lift.
    return callFunction(
        library, nullptr,
        requireEntry(library.ops().fn_login_poll_interval_ms, "login_poll_interval_ms"));
  });
}

std::optional<FfiQrMatrix> loginQr(const QString& text, CoreLibrary& library) {
  return orFatal([&] {
    // An empty optional is an ordinary result and reaches the caller; it does not count as a
    // failure for orFatal.
    return FfiConverter<std::optional<FfiQrMatrix>>::lift(
        library,
        callFunction(library, nullptr, requireEntry(library.ops().fn_login_qr, "login_qr"), text));
  });
}

FfiLoginTexts loginTexts(const QString& lang, CoreLibrary& library) {
  return orFatal([&] {
    return FfiConverter<FfiLoginTexts>::lift(
        library, callFunction(library, nullptr,
                              requireEntry(library.ops().fn_login_texts, "login_texts"), lang));
  });
}

QString normalizeBaseUrl(const QString& url, CoreLibrary& library) {
  return orFatal([&] {
    return FfiConverterString::lift(
        library,
        callFunction(library, nullptr,
                     requireEntry(library.ops().fn_normalize_base_url, "normalize_base_url"), url));
  });
}

std::optional<FfiPairingUri> parsePairingUri(const QString& uri, CoreLibrary& library) {
  return orFatal([&] {
    return FfiConverter<std::optional<FfiPairingUri>>::lift(
        library,
        callFunction(library, nullptr,
                     requireEntry(library.ops().fn_parse_pairing_uri, "parse_pairing_uri"), uri));
  });
}

// maxBytes goes to the core as given, and zero gets no special case on this side.
QByteArray fetchWebResource(const QString& url, uint64_t maxBytes, CoreLibrary& library) {
  return FfiConverterData::lift(
      library, callFunction(library, throwFfiApiError,
                            requireEntry(library.ops().fn_fetch_web_resource, "fetch_web_resource"),
                            url, maxBytes));
}

// The five arguments are all QStrings, so a swapped pair would still compile; keep their order the
// same here and in the callFunction list.
FfiPairOutcome redeemPairing(const QString& host, const QString& pairingId,
                             const QString& serverPublicKey, const QString& deviceName,
                             const QString& platform, CoreLibrary& library) {
  return FfiConverter<FfiPairOutcome>::lift(
      library, callFunction(library, throwFfiApiError,
                            requireEntry(library.ops().fn_redeem_pairing, "redeem_pairing"), host,
                            pairingId, serverPublicKey, deviceName, platform));
}

}  // namespace varnel::app::bindings
