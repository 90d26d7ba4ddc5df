// Exported entries of FfiClient: constructors, clone and free, and every method but the two
// file operations (client_file_entries.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ffi/call.h"
#include "ffi/client_entry_support.h"
#include "ffi/client_object.h"
#include "ffi/object_entries.h"
#include "varnel/core.h"

using namespace varnel::ffi;
using namespace varnel::ffi::client_entry;

// The fficlient prefix given here is the same one that every VARNEL_SYM_CONSTRUCTOR and
// VARNEL_SYM_METHOD below uses, so the whole set of exported symbols has to be renamed together or
// not at all.
VARNEL_DEFINE_OBJECT_ENTRIES(fficlient, FfiClient, FfiClient)

VARNEL_EXPORT VarnelFfiClient* VARNEL_SYM_CONSTRUCTOR(fficlient, new)(ByteBuffer base_url,
                                                                      CallStatus* call_status) {
  // The buffer is wrapped before call_entry starts and stays wrapped until this entry returns. The
  // body can therefore capture it by reference, and it is still covered when the lift inside
  // fails. The other entries follow the same pattern.
  ArgBuffer base_url_arg(base_url);
  return call_entry<VarnelFfiClient*>("new", call_status, [&] {
    std::string url = lift_string(base_url_arg, "base_url");
    // With std::nullopt the client starts without a token, and token() reports none until
    // set_token or a successful auth_login stores one.
    return new_object<VarnelFfiClient, FfiClient>(url, std::nullopt);
  });
}

// Differs from the plain constructor only in the starting token. The token is lifted as a plain
// string, so the client receives a present value even if the text is empty; a caller that has no
// token uses the other constructor.
VARNEL_EXPORT VarnelFfiClient* VARNEL_SYM_CONSTRUCTOR(fficlient,
                                                      with_token)(ByteBuffer base_url,
                                                                  ByteBuffer token,
                                                                  CallStatus* call_status) {
  // Both buffers are wrapped before either one is lifted, so a failure on base_url does not leave
  // token unwrapped.
  ArgBuffer base_url_arg(base_url);
  ArgBuffer token_arg(token);
  return call_entry<VarnelFfiClient*>("with_token", call_status, [&] {
    std::string url = lift_string(base_url_arg, "base_url");
    std::string lifted_token = lift_string(token_arg, "token");
    // url goes to the constructor as a view and must live until new_object returns, which the
    // local variable ensures. The token is moved because nothing reads it afterwards.
    return new_object<VarnelFfiClient, FfiClient>(url, std::move(lifted_token));
  });
}

// Accessors: their only failure is a fault.

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, token)(VarnelFfiClient* object,
                                                             CallStatus* call_status) {
  // Runs through call_entry and not declared, because token() yields a plain value and has no
  // FfiApiError to report.
  return call_entry<ByteBuffer>("token", call_status, [&] {
    // Self takes over the reference the caller handed in and holds it to the end of the lambda, so
    // the object is still there while the result is being lowered.
    Self self(object);
    // The token is an optional, so it takes the general lowering; an absent token reaches the
    // caller as an absent value and not as an error.
    return lower_to_buffer(self->token());
  });
}

// Stores or clears the token, depending on whether the optional argument holds a value. Clearing
// it here sends nothing to the server, unlike logout. Requests already under way go on with the
// client copy they took before.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, set_token)(VarnelFfiClient* object,
                                                           ByteBuffer token,
                                                           CallStatus* call_status) {
  ArgBuffer token_arg(token);
  call_entry<void>("set_token", call_status, [&] {
    // Taken before the token is lifted, so the handed-over reference is dropped even when the lift
    // fails.
    Self self(object);
    self->set_token(lift_value<OptString>(token_arg, "token"));
  });
}

// Reads the value under the client's lock and returns a copy, so the caller gets a text that no
// longer depends on the object.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, base_url)(VarnelFfiClient* object,
                                                                CallStatus* call_status) {
  return call_entry<ByteBuffer>("base_url", call_status, [&] {
    Self self(object);
    // A plain string has its own top-level form, hence lower_string here, where token() with its
    // optional goes through lower_to_buffer. `lowered` makes the same distinction for the
    // declared-error entries.
    return lower_string(self->base_url());
  });
}

// Sign-in and account.

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient,
                                           auth_login)(VarnelFfiClient* object, ByteBuffer username,
                                                       ByteBuffer password, ByteBuffer device_name,
                                                       ByteBuffer platform, ByteBuffer totp_code,
                                                       ByteBuffer approval_client,
                                                       CallStatus* call_status) {
  // Six buffers are wrapped up front and lifted one by one later. Were wrapping and lifting mixed,
  // a failure on the first argument would leave the remaining buffers without an owner in this
  // entry.
  ArgBuffer username_arg(username);
  ArgBuffer password_arg(password);
  ArgBuffer device_name_arg(device_name);
  ArgBuffer platform_arg(platform);
  ArgBuffer totp_code_arg(totp_code);
  ArgBuffer approval_client_arg(approval_client);
  // The order inside is fixed by `declared`: it takes the object reference, then runs this body,
  // which lifts the arguments, calls the client and hands back either the lowered result or the
  // FfiApiError. No request goes out unless all six lifts succeed.
  return declared<ByteBuffer>("auth_login", object, call_status, [&](FfiClient& self) {
    std::string user = lift_string(username_arg, "username");
    std::string pass = lift_string(password_arg, "password");
    std::string device = lift_string(device_name_arg, "device_name");
    std::string plat = lift_string(platform_arg, "platform");
    // Code and approval client may be absent, and absence is kept as std::nullopt all the way into
    // the ApiClient call. An empty but present string is a different input and is passed on as
    // such.
    auto code = lift_value<OptString>(totp_code_arg, "totp_code");
    auto attempt = lift_value<OptString>(approval_client_arg, "approval_client");
    // The four required texts are passed as views into the locals above, which outlive the call.
    // On success the client has already stored the new token itself, so the caller need not follow
    // up with set_token.
    return lowered(self.auth_login(user, pass, device, plat, std::move(code), std::move(attempt)));
  });
}

// Signs out on the server and clears the local token. The token is gone even when this entry
// reports an error, so a caller must not take a failed logout to mean that the client is still
// signed in.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, logout)(VarnelFfiClient* object,
                                                        CallStatus* call_status) {
  // logout() returns an optional error where an empty value means success. There is nothing to
  // lower, so the result goes straight back to `declared`.
  declared<void>("logout", object, call_status, [](FfiClient& self) { return self.logout(); });
}

// The usual shape of an entry with a result: the client returns an Outcome, and `lowered` turns
// its value into a buffer or passes its error on as the declared one.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, auth_tokens)(VarnelFfiClient* object,
                                                                   CallStatus* call_status) {
  return declared<ByteBuffer>("auth_tokens", object, call_status,
                              [](FfiClient& self) { return lowered(self.auth_tokens()); });
}

// Revokes by id on the server only. The token stored in this client is left as it is, whichever id
// is given, so the caller has to clear it with set_token if it should go too.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, auth_revoke)(VarnelFfiClient* object,
                                                             int64_t token_id,
                                                             CallStatus* call_status) {
  // token_id crosses as a plain integer, so no buffer needs wrapping. Capturing it by reference is
  // fine because the body has finished before this entry returns.
  declared<void>("auth_revoke", object, call_status,
                 [&](FfiClient& self) { return self.auth_revoke(token_id); });
}

// Returns only once the client has its answer, so the calling thread is held for as long as the
// request takes. The same goes for each entry that runs a request.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, me)(VarnelFfiClient* object,
                                                          CallStatus* call_status) {
  return declared<ByteBuffer>("me", object, call_status,
                              [](FfiClient& self) { return lowered(self.me()); });
}

// Fetches the theme on each call; the client keeps no copy of it, so a caller that needs it often
// should hold on to the result.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, theme)(VarnelFfiClient* object,
                                                             CallStatus* call_status) {
  return declared<ByteBuffer>("theme", object, call_status,
                              [](FfiClient& self) { return lowered(self.theme()); });
}

// Presence and statistics.

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, status_get)(VarnelFfiClient* object,
                                                                  CallStatus* call_status) {
  // The text is one of "online", "away" and "offline", since the client maps every other state to
  // the last. As the result is a std::string, `lowered` picks the plain string form.
  return declared<ByteBuffer>("status_get", object, call_status,
                              [](FfiClient& self) { return lowered(self.status_get()); });
}

// Sets the state from a text that is compared exactly. "online" and "away" are recognised;
// anything else, such as "Online" with a capital, is sent as offline and raises no error.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, status_set)(VarnelFfiClient* object,
                                                            ByteBuffer status,
                                                            CallStatus* call_status) {
  ArgBuffer status_arg(status);
  declared<void>("status_set", object, call_status, [&](FfiClient& self) {
    // The lifted string is a temporary passed as a view; it lives until the full expression ends,
    // which is after status_set has returned.
    return self.status_set(lift_string(status_arg, "status"));
  });
}

// There is no separate statistics request behind this. The client fetches the session list for
// "all" with department 0 and counts the states in the reply, so a call costs as much as that
// listing.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, stats_all)(VarnelFfiClient* object,
                                                                 CallStatus* call_status) {
  return declared<ByteBuffer>("stats_all", object, call_status,
                              [](FfiClient& self) { return lowered(self.stats_all()); });
}

// Sessions and messages.

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, session_list)(VarnelFfiClient* object,
                                                                    ByteBuffer list_type,
                                                                    int64_t department_id,
                                                                    CallStatus* call_status) {
  // Only the text needs wrapping; department_id arrives by value.
  ArgBuffer list_type_arg(list_type);
  return declared<ByteBuffer>("session_list", object, call_status, [&](FfiClient& self) {
    std::string type = lift_string(list_type_arg, "list_type");
    // Both filters go to the client as given. Neither the list type nor the department id is
    // checked on this side, so a value the server does not accept comes back as the declared
    // error, if at all.
    return lowered(self.session_list(type, department_id));
  });
}

// Looks up one session by its id. The reply has its own record type, FfiGetSession, which is not
// the element type of the session list.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, get_session)(VarnelFfiClient* object,
                                                                   int64_t session_id,
                                                                   CallStatus* call_status) {
  return declared<ByteBuffer>("get_session", object, call_status, [&](FfiClient& self) {
    return lowered(self.get_session(session_id));
  });
}

// Fetches messages of one session relative to after_id. Nothing in the client remembers the last
// message seen, so the caller has to carry that id from one poll to the next.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, poll_messages)(VarnelFfiClient* object,
                                                                     int64_t session_id,
                                                                     int64_t after_id,
                                                                     CallStatus* call_status) {
  return declared<ByteBuffer>("poll_messages", object, call_status, [&](FfiClient& self) {
    // Both arguments are int64_t and would compile in either order; the session comes first, then
    // the message id.
    return lowered(self.poll_messages(session_id, after_id));
  });
}

// Sends a text and returns the message built from the server's reply, so the caller can show that
// one in place of its own draft.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, send_agent_message)(VarnelFfiClient* object,
                                                                          int64_t session_id,
                                                                          ByteBuffer body,
                                                                          ByteBuffer message_type,
                                                                          CallStatus* call_status) {
  ArgBuffer body_arg(body);
  ArgBuffer message_type_arg(message_type);
  return declared<ByteBuffer>("send_agent_message", object, call_status, [&](FfiClient& self) {
    // body and message_type are both required strings. They are lifted in parameter order, so if
    // both are malformed the failure concerns body.
    std::string text = lift_string(body_arg, "body");
    std::string type = lift_string(message_type_arg, "message_type");
    return lowered(self.send_agent_message(session_id, text, type));
  });
}

// Takes only the session, because the agent follows from the token the client sends. Success
// carries no data; the changed session has to be fetched again.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, assign_to_me)(VarnelFfiClient* object,
                                                              int64_t session_id,
                                                              CallStatus* call_status) {
  declared<void>("assign_to_me", object, call_status,
                 [&](FfiClient& self) { return self.assign_to_me(session_id); });
}

// Hands a session to another agent. Session and agent ids share one type, so a swapped pair would
// compile and reach the server; keep the session first here and in the client method.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, transfer)(VarnelFfiClient* object,
                                                          int64_t session_id, int64_t agent_id,
                                                          CallStatus* call_status) {
  declared<void>("transfer", object, call_status,
                 [&](FfiClient& self) { return self.transfer(session_id, agent_id); });
}

// Reports only success or an error. The closed session itself is not returned, and a list the
// caller fetched earlier does not change.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, close_session)(VarnelFfiClient* object,
                                                               int64_t session_id,
                                                               CallStatus* call_status) {
  declared<void>("close_session", object, call_status,
                 [&](FfiClient& self) { return self.close_session(session_id); });
}

// Keyed by a session, not by a customer: the server finds the customer, and the result holds that
// customer's id along with the list of sessions.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, customer_history)(VarnelFfiClient* object,
                                                                        int64_t session_id,
                                                                        CallStatus* call_status) {
  return declared<ByteBuffer>("customer_history", object, call_status, [&](FfiClient& self) {
    return lowered(self.customer_history(session_id));
  });
}

// An empty list is a normal result and is lowered like any other; only a failed call produces the
// declared error.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, list_agents)(VarnelFfiClient* object,
                                                                   CallStatus* call_status) {
  return declared<ByteBuffer>("list_agents", object, call_status,
                              [](FfiClient& self) { return lowered(self.list_agents()); });
}

// Asks for a suggestion on one session and only returns it. Posting it as a message takes a
// separate send_agent_message call.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, ai_suggest)(VarnelFfiClient* object,
                                                                  int64_t session_id,
                                                                  CallStatus* call_status) {
  return declared<ByteBuffer>("ai_suggest", object, call_status, [&](FfiClient& self) {
    return lowered(self.ai_suggest(session_id));
  });
}

// Returns the same record type as ai_suggest, so the caller can read both with one piece of code
// and must itself remember which of the two it asked for.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, ai_summarize)(VarnelFfiClient* object,
                                                                    int64_t session_id,
                                                                    CallStatus* call_status) {
  return declared<ByteBuffer>("ai_summarize", object, call_status, [&](FfiClient& self) {
    return lowered(self.ai_summarize(session_id));
  });
}

// Knowledge base.

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, kb_articles)(VarnelFfiClient* object,
                                                                   int64_t session_id,
                                                                   CallStatus* call_status) {
  // The id names a session and not an article; fetching a single article by its own id is the job
  // of kb_get.
  return declared<ByteBuffer>("kb_articles", object, call_status, [&](FfiClient& self) {
    return lowered(self.kb_articles(session_id));
  });
}

// Searches by text. The limit is a signed number passed on unchanged, so zero and negative values
// reach the client's request as they are.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, kb_search)(VarnelFfiClient* object,
                                                                 ByteBuffer q, int64_t limit,
                                                                 CallStatus* call_status) {
  ArgBuffer q_arg(q);
  return declared<ByteBuffer>("kb_search", object, call_status, [&](FfiClient& self) {
    // The parameter q also names the argument given to lift_string, so the two should change
    // together to keep the name in step with the interface.
    std::string query = lift_string(q_arg, "q");
    return lowered(self.kb_search(query, limit));
  });
}

// Lists articles page by page. The three numbers are forwarded unchanged, and whether pages count
// from 0 or 1 is not decided on this side.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, kb_list)(VarnelFfiClient* object,
                                                               int64_t page, int64_t per_page,
                                                               int64_t category_id,
                                                               ByteBuffer status, ByteBuffer search,
                                                               CallStatus* call_status) {
  ArgBuffer status_arg(status);
  ArgBuffer search_arg(search);
  return declared<ByteBuffer>("kb_list", object, call_status, [&](FfiClient& self) {
    // status and search are plain strings, not optionals, so a caller without a filter still has
    // to send a text for each of them.
    std::string state = lift_string(status_arg, "status");
    std::string text = lift_string(search_arg, "search");
    // Three int64_t values in a row, then two strings: the compiler would accept any mix-up within
    // either group, so the order must match the client method.
    return lowered(self.kb_list(page, per_page, category_id, state, text));
  });
}

// Fetches one article. This does not count as a view on its own account, since the client method
// makes no call to kb_increment_views.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, kb_get)(VarnelFfiClient* object, int64_t id,
                                                              CallStatus* call_status) {
  return declared<ByteBuffer>("kb_get", object, call_status,
                              [&](FfiClient& self) { return lowered(self.kb_get(id)); });
}

// Returns the categories as a list; their ids are what a caller can pass to kb_list as
// category_id.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, kb_categories)(VarnelFfiClient* object,
                                                                     CallStatus* call_status) {
  return declared<ByteBuffer>("kb_categories", object, call_status,
                              [](FfiClient& self) { return lowered(self.kb_categories()); });
}

// The flag crosses the boundary as int8_t. It is lifted while the arguments of kb_vote are
// evaluated, so a value that lift_bool refuses stops the vote before any request is made.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, kb_vote)(VarnelFfiClient* object, int64_t id,
                                                         int8_t helpful, CallStatus* call_status) {
  declared<void>("kb_vote", object, call_status,
                 [&](FfiClient& self) { return self.kb_vote(id, lift_bool(helpful, "helpful")); });
}

// A request of its own, so each call adds to the server's work; a caller that opens an article and
// wants the view counted calls this besides kb_get.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, kb_increment_views)(VarnelFfiClient* object,
                                                                    int64_t id,
                                                                    CallStatus* call_status) {
  declared<void>("kb_increment_views", object, call_status,
                 [&](FfiClient& self) { return self.kb_increment_views(id); });
}

// Canned responses and departments.

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, list_canned)(VarnelFfiClient* object,
                                                                   CallStatus* call_status) {
  // Fetches the whole list with no filter or paging, so narrowing it down is left to the caller.
  return declared<ByteBuffer>("list_canned", object, call_status,
                              [](FfiClient& self) { return lowered(self.list_canned()); });
}

// Saves one canned response and returns a number from the server's reply. Whether id means a new
// or an existing entry is not decided here; it is passed on unchanged.
VARNEL_EXPORT int64_t VARNEL_SYM_METHOD(fficlient, save_canned)(VarnelFfiClient* object, int64_t id,
                                                                ByteBuffer shortcut,
                                                                ByteBuffer title, ByteBuffer body,
                                                                ByteBuffer category,
                                                                CallStatus* call_status) {
  ArgBuffer shortcut_arg(shortcut);
  ArgBuffer title_arg(title);
  ArgBuffer body_arg(body);
  ArgBuffer category_arg(category);
  // The return type is int64_t, which crosses the boundary by value, so the Outcome goes back
  // without `lowered`: its value becomes the result and its error the declared one.
  return declared<int64_t>("save_canned", object, call_status, [&](FfiClient& self) {
    std::string short_text = lift_string(shortcut_arg, "shortcut");
    std::string title_text = lift_string(title_arg, "title");
    std::string body_text = lift_string(body_arg, "body");
    std::string category_text = lift_string(category_arg, "category");
    // Four strings follow the id and the compiler cannot tell them apart, so their order has to
    // match the client method: shortcut, title, body, category.
    return self.save_canned(id, short_text, title_text, body_text, category_text);
  });
}

// Success carries no value. A list fetched earlier by the caller still holds the deleted entry
// until it is fetched again.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, delete_canned)(VarnelFfiClient* object, int64_t id,
                                                               CallStatus* call_status) {
  declared<void>("delete_canned", object, call_status,
                 [&](FfiClient& self) { return self.delete_canned(id); });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, list_departments)(VarnelFfiClient* object,
                                                                        CallStatus* call_status) {
  // The result is a vector of departments, which `lowered` writes through the general lowering and
  // not the string form.
  return declared<ByteBuffer>("list_departments", object, call_status,
                              [](FfiClient& self) { return lowered(self.list_departments()); });
}

// Saves one department and, like save_canned, returns a plain number from the reply. The two flags
// arrive as int8_t and the sort order sits between them.
VARNEL_EXPORT int64_t VARNEL_SYM_METHOD(fficlient, save_department)(
    VarnelFfiClient* object, int64_t id, ByteBuffer name, ByteBuffer description, int8_t is_active,
    int64_t sort_order, int8_t auto_assign, CallStatus* call_status) {
  ArgBuffer name_arg(name);
  ArgBuffer description_arg(description);
  return declared<int64_t>("save_department", object, call_status, [&](FfiClient& self) {
    std::string name_text = lift_string(name_arg, "name");
    std::string description_text = lift_string(description_arg, "description");
    // Flags are lifted only after both strings, and still ahead of the request, so no partly read
    // department is ever sent.
    bool active = lift_bool(is_active, "is_active");
    bool assign = lift_bool(auto_assign, "auto_assign");
    // sort_order stands between the two flags. Since bool and int64_t convert into each other
    // silently, a wrong order here would compile and save wrong values.
    return self.save_department(id, name_text, description_text, active, sort_order, assign);
  });
}

// Takes the department id alone; its members are not looked at or removed by the client, which
// only forwards the request.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, delete_department)(VarnelFfiClient* object,
                                                                   int64_t id,
                                                                   CallStatus* call_status) {
  declared<void>("delete_department", object, call_status,
                 [&](FfiClient& self) { return self.delete_department(id); });
}

// Returns an FfiDepartmentMembers record and not a bare list, in contrast to the other list_
// entries.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient,
                                           list_department_members)(VarnelFfiClient* object,
                                                                    int64_t id,
                                                                    CallStatus* call_status) {
  return declared<ByteBuffer>("list_department_members", object, call_status, [&](FfiClient& self) {
    return lowered(self.list_department_members(id));
  });
}

// Sends the complete list it is given in one request. No difference to the present members is
// worked out, and an empty list is sent like any other.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, save_department_members)(VarnelFfiClient* object,
                                                                         int64_t id,
                                                                         ByteBuffer user_ids,
                                                                         CallStatus* call_status) {
  ArgBuffer user_ids_arg(user_ids);
  declared<void>("save_department_members", object, call_status, [&](FfiClient& self) {
    // The client takes a span over this vector, so the vector has to be a local that outlives the
    // call.
    auto ids = lift_value<std::vector<std::int64_t>>(user_ids_arg, "user_ids");
    return self.save_department_members(id, ids);
  });
}

// Push.

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, push_config)(VarnelFfiClient* object,
                                                                   CallStatus* call_status) {
  // Only reads the settings; registering a device is a separate step through push_register.
  return declared<ByteBuffer>("push_config", object, call_status,
                              [](FfiClient& self) { return lowered(self.push_config()); });
}

// Registers a device for push. Token and platform are required, while device name and environment
// may be absent.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient,
                                     push_register)(VarnelFfiClient* object, ByteBuffer push_token,
                                                    ByteBuffer platform, ByteBuffer device_name,
                                                    ByteBuffer push_env, CallStatus* call_status) {
  ArgBuffer push_token_arg(push_token);
  ArgBuffer platform_arg(platform);
  ArgBuffer device_name_arg(device_name);
  ArgBuffer push_env_arg(push_env);
  declared<void>("push_register", object, call_status, [&](FfiClient& self) {
    std::string token_text = lift_string(push_token_arg, "push_token");
    std::string platform_text = lift_string(platform_arg, "platform");
    // device_name is an optional here but a required string in auth_login, so the caller has to
    // encode it differently for the two entries.
    auto device = lift_value<OptString>(device_name_arg, "device_name");
    auto env = lift_value<OptString>(push_env_arg, "push_env");
    return self.push_register(token_text, platform_text, std::move(device), std::move(env));
  });
}

// Replaces one push token by another. The client does not store push tokens, so the caller must
// still know the old one.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, push_update)(VarnelFfiClient* object,
                                                             ByteBuffer old_push_token,
                                                             ByteBuffer new_push_token,
                                                             ByteBuffer platform,
                                                             CallStatus* call_status) {
  ArgBuffer old_arg(old_push_token);
  ArgBuffer new_arg(new_push_token);
  ArgBuffer platform_arg(platform);
  declared<void>("push_update", object, call_status, [&](FfiClient& self) {
    std::string old_token = lift_string(old_arg, "old_push_token");
    std::string new_token = lift_string(new_arg, "new_push_token");
    std::string platform_text = lift_string(platform_arg, "platform");
    // Old before new: both are strings, and a swapped pair would compile and ask for the reverse
    // replacement.
    return self.push_update(old_token, new_token, platform_text);
  });
}

// Concerns the push token, not the sign-in token. logout does not call this, and after logout the
// client no longer has a sign-in token to send, so a caller that wants both should unregister
// first.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, push_unregister)(VarnelFfiClient* object,
                                                                 ByteBuffer push_token,
                                                                 CallStatus* call_status) {
  ArgBuffer push_token_arg(push_token);
  declared<void>("push_unregister", object, call_status, [&](FfiClient& self) {
    return self.push_unregister(lift_string(push_token_arg, "push_token"));
  });
}

// Takes no number: the badge can only be reset through this entry, not set to a given count.
VARNEL_EXPORT void VARNEL_SYM_METHOD(fficlient, push_badge_reset)(VarnelFfiClient* object,
                                                                  CallStatus* call_status) {
  declared<void>("push_badge_reset", object, call_status,
                 [](FfiClient& self) { return self.push_badge_reset(); });
}
