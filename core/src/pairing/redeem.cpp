/*
 * Carries one pairing through from link parts to usable token. The host is checked first, then a
 * fresh public key is posted, and the reply passes through transport, status, body, JSON and
 * success checks before the token is decrypted. The first check that fails returns its ApiError,
 * so later steps can rely on the earlier ones.
 */
#include "pairing/redeem.h"

#include <nlohmann/json.hpp>

#include "json/read.h"
#include "models/pairing.h"
#include "net/http_agent.h"
#include "net/reply_reading.h"
#include "pairing/crypto.h"
#include "pairing/pairing_uri.h"

namespace varnel::pairing {

using net::ApiError;

net::ApiResult<PairOutcome> redeem_pairing(std::string_view host, std::string_view pairing_id,
                                           std::string_view server_public_key,
                                           std::string_view device_name,
                                           std::string_view platform) {
  // The host comes from outside; it must not be able to steer the request elsewhere.
  if (!is_valid_pairing_host(host))
    return ApiError(ApiError::Network{"ungültiger Host im Pairing-Link"});
  const std::string base_url = "https://" + std::string(host);
  std::string_view trimmed = base_url;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);

  const net::HttpAgent agent;
  // Must live until the reply is decrypted, as only this private key fits the public key sent; its
  // destructor wipes the private text on each return.
  const PairingKeyPair keys = crypto::generate_pairing_keypair();

  net::HttpRequest request;
  request.method = net::HttpMethod::Post;
  request.url = std::string(trimmed) + "/mod-api/support-external/pair";
  request.headers.emplace_back("Content-Type", "application/json");
  // The list of name and value pairs becomes a JSON object. The replace handler swaps invalid
  // UTF-8, for instance in the device name, for U+FFFD where dump would otherwise throw.
  request.body = nlohmann::json{
      {"client_public_key", keys.public_key},
      {"device_name", device_name},
      {"pairing_id", pairing_id},
      {"platform",
       platform}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  net::HttpOutcome outcome = agent.send(request);
  if (auto* failure = std::get_if<net::TransportError>(&outcome))
    return ApiError(ApiError::Network{std::move(failure->message)});
  const auto& response = std::get<net::HttpResponse>(outcome);
  if (response.status >= 400) return net::failure_response_error("support-external/pair", response);

  auto text = net::body_string(response);
  if (!text) return std::move(text).error();
  auto reply = json::read_text<models::PairRedeemResponse>(*text);
  if (!reply) return ApiError(ApiError::Decoding{std::move(reply).error()});
  // A reply below status 400 can still report failure in its body; the server's own message is
  // preferred over the fallback text.
  if (!reply->success)
    return ApiError(ApiError::Server{reply->error.value_or("Pairing fehlgeschlagen")});
  // The three fields are optional in the reply and are dereferenced below, so this test has to
  // come first.
  if (!reply->encrypted_token || !reply->nonce || !reply->tag)
    return ApiError(ApiError::Decoding{"Pair-Antwort unvollständig"});

  // The server key is first examined here, so a malformed one surfaces as a decoding error after
  // the request has been sent.
  auto token = crypto::decrypt_pairing_token(keys.private_key, server_public_key,
                                             *reply->encrypted_token, *reply->nonce, *reply->tag);
  if (const auto* error = std::get_if<PairingCryptoError>(&token))
    return ApiError(ApiError::Decoding{std::string(to_text(*error))});

  return PairOutcome{std::move(std::get<std::string>(token)), std::move(reply->expires_at),
                     reply->token_id, std::move(reply->user_name), base_url};
}

}  // namespace varnel::pairing
