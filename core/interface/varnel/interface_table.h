/* The one definition of the core interface: every constructor, method, function and listener
 * operation with its arguments, result and declared error. Both halves expand this table.
 *
 * Plain C preprocessor only, so it can be included from C and C++ alike.
 *
 *   VARNEL_INTERFACE(CONSTRUCTOR, METHOD, FUNCTION, LISTENER, ARG)
 *
 *   CONSTRUCTOR(object_lc, Object, name, args, result, error)
 *   METHOD(object_lc, Object, name, args, result, error)
 *   FUNCTION(name, args, result, error)
 *   LISTENER(object_lc, Object, name, args, result, error)
 *   ARG(name, type)
 *
 * `args` is a run of ARG(...) invocations with nothing between them (possibly empty), so a
 * consumer chooses what one argument expands to, e.g. "type name," for a parameter list.
 * `object_lc` is the object's name in lower case, as used in entry symbols.
 *
 * Type words (never defined as macros, so they can be pasted and stringised):
 *   I8, BOOL, U32, I64, U64     plain numbers (BOOL crosses as int8 0 or 1)
 *   STRING, BYTES               text and byte run
 *   OPT(T), LIST(T), REC(Name)  optional, list and record
 *   OBJ(Object)                 object pointer (constructor results)
 *   LISTENER_HANDLE             the 64-bit listener handle chosen by the user interface
 *   VOID                        no result
 * Error words: NONE, FfiApiError.
 */
#ifndef VARNEL_INTERFACE_TABLE_H
#define VARNEL_INTERFACE_TABLE_H

/* Held apart from the per-operation checksums: none of them mixes this number in, so changing it
   leaves all 77 as they are, and editing a row changes that row's definition text but not this
   number. It stays a bare integer literal so that C and C++ can both expand it;
   interface_checksum.h stores it as a uint32_t, the type varnel_core_contract_version returns. */
#define VARNEL_CONTRACT_VERSION 27

/* clang-format off */
#define VARNEL_INTERFACE(CONSTRUCTOR, METHOD, FUNCTION, LISTENER, ARG)                           \
  CONSTRUCTOR(fficlient, FfiClient, new, ARG(base_url, STRING), OBJ(FfiClient), NONE)            \
  CONSTRUCTOR(fficlient, FfiClient, with_token, ARG(base_url, STRING) ARG(token, STRING),         \
              OBJ(FfiClient), NONE)                                                               \
  CONSTRUCTOR(ffiaccounts, FfiAccounts, new, , OBJ(FfiAccounts), NONE)                           \
  CONSTRUCTOR(ffiaccounts, FfiAccounts, from_json, ARG(json, STRING), OBJ(FfiAccounts), NONE)    \
  CONSTRUCTOR(ffiwebsocket, FfiWebSocket, new, ARG(relay_url, STRING) ARG(token, STRING),         \
              OBJ(FfiWebSocket), NONE)                                                            \
                                                                                                  \
  FUNCTION(core_version, , STRING, NONE)                                                          \
  FUNCTION(fetch_web_resource, ARG(url, STRING) ARG(max_bytes, U64), BYTES, FfiApiError)          \
  FUNCTION(login_attempt_new, , STRING, NONE)                                                     \
  FUNCTION(login_poll_interval_ms, , U64, NONE)                                                   \
  FUNCTION(login_qr, ARG(text, STRING), OPT(REC(FfiQrMatrix)), NONE)                              \
  FUNCTION(login_texts, ARG(lang, STRING), REC(FfiLoginTexts), NONE)                              \
  FUNCTION(normalize_base_url, ARG(url, STRING), STRING, NONE)                                    \
  FUNCTION(parse_pairing_uri, ARG(uri, STRING), OPT(REC(FfiPairingUri)), NONE)                    \
  FUNCTION(redeem_pairing,                                                                        \
           ARG(host, STRING) ARG(pairing_id, STRING) ARG(server_public_key, STRING)               \
           ARG(device_name, STRING) ARG(platform, STRING),                                        \
           REC(FfiPairOutcome), FfiApiError)                                                      \
                                                                                                  \
  METHOD(fficlient, FfiClient, auth_login,                                                        \
         ARG(username, STRING) ARG(password, STRING) ARG(device_name, STRING)                     \
         ARG(platform, STRING) ARG(totp_code, OPT(STRING)) ARG(approval_client, OPT(STRING)),     \
         REC(FfiAuth), FfiApiError)                                                               \
  METHOD(fficlient, FfiClient, logout, , VOID, FfiApiError)                                       \
  METHOD(fficlient, FfiClient, auth_tokens, , LIST(REC(FfiAgentTokenInfo)), FfiApiError)          \
  METHOD(fficlient, FfiClient, auth_revoke, ARG(token_id, I64), VOID, FfiApiError)                \
  METHOD(fficlient, FfiClient, me, , REC(FfiMe), FfiApiError)                                     \
  METHOD(fficlient, FfiClient, theme, , REC(FfiTheme), FfiApiError)                               \
  METHOD(fficlient, FfiClient, status_get, , STRING, FfiApiError)                                 \
  METHOD(fficlient, FfiClient, status_set, ARG(status, STRING), VOID, FfiApiError)                \
  METHOD(fficlient, FfiClient, stats_all, , REC(FfiStats), FfiApiError)                           \
  METHOD(fficlient, FfiClient, session_list, ARG(list_type, STRING) ARG(department_id, I64),      \
         REC(FfiSessionList), FfiApiError)                                                        \
  METHOD(fficlient, FfiClient, get_session, ARG(session_id, I64), REC(FfiGetSession),             \
         FfiApiError)                                                                             \
  METHOD(fficlient, FfiClient, poll_messages, ARG(session_id, I64) ARG(after_id, I64),            \
         LIST(REC(FfiMessage)), FfiApiError)                                                      \
  METHOD(fficlient, FfiClient, send_agent_message,                                                \
         ARG(session_id, I64) ARG(body, STRING) ARG(message_type, STRING), REC(FfiMessage),       \
         FfiApiError)                                                                             \
  METHOD(fficlient, FfiClient, assign_to_me, ARG(session_id, I64), VOID, FfiApiError)             \
  METHOD(fficlient, FfiClient, transfer, ARG(session_id, I64) ARG(agent_id, I64), VOID,           \
         FfiApiError)                                                                             \
  METHOD(fficlient, FfiClient, close_session, ARG(session_id, I64), VOID, FfiApiError)            \
  METHOD(fficlient, FfiClient, customer_history, ARG(session_id, I64), REC(FfiCustomerHistory),   \
         FfiApiError)                                                                             \
  METHOD(fficlient, FfiClient, list_agents, , LIST(REC(FfiAgentUser)), FfiApiError)               \
  METHOD(fficlient, FfiClient, ai_suggest, ARG(session_id, I64), REC(FfiAiResult), FfiApiError)   \
  METHOD(fficlient, FfiClient, ai_summarize, ARG(session_id, I64), REC(FfiAiResult),              \
         FfiApiError)                                                                             \
  METHOD(fficlient, FfiClient, kb_articles, ARG(session_id, I64), LIST(REC(FfiKbArticle)),        \
         FfiApiError)                                                                             \
  METHOD(fficlient, FfiClient, kb_search, ARG(q, STRING) ARG(limit, I64),                         \
         LIST(REC(FfiKbArticle)), FfiApiError)                                                    \
  METHOD(fficlient, FfiClient, kb_list,                                                           \
         ARG(page, I64) ARG(per_page, I64) ARG(category_id, I64) ARG(status, STRING)              \
         ARG(search, STRING),                                                                     \
         REC(FfiKbList), FfiApiError)                                                             \
  METHOD(fficlient, FfiClient, kb_get, ARG(id, I64), REC(FfiKbArticle), FfiApiError)              \
  METHOD(fficlient, FfiClient, kb_categories, , LIST(REC(FfiKbCategory)), FfiApiError)            \
  METHOD(fficlient, FfiClient, kb_vote, ARG(id, I64) ARG(helpful, BOOL), VOID, FfiApiError)       \
  METHOD(fficlient, FfiClient, kb_increment_views, ARG(id, I64), VOID, FfiApiError)               \
  METHOD(fficlient, FfiClient, list_canned, , LIST(REC(FfiCannedResponse)), FfiApiError)          \
  METHOD(fficlient, FfiClient, save_canned,                                                       \
         ARG(id, I64) ARG(shortcut, STRING) ARG(title, STRING) ARG(body, STRING)                  \
         ARG(category, STRING),                                                                   \
         I64, FfiApiError)                                                                        \
  METHOD(fficlient, FfiClient, delete_canned, ARG(id, I64), VOID, FfiApiError)                    \
  METHOD(fficlient, FfiClient, list_departments, , LIST(REC(FfiDepartment)), FfiApiError)        \
  METHOD(fficlient, FfiClient, save_department,                                                   \
         ARG(id, I64) ARG(name, STRING) ARG(description, STRING) ARG(is_active, BOOL)             \
         ARG(sort_order, I64) ARG(auto_assign, BOOL),                                             \
         I64, FfiApiError)                                                                        \
  METHOD(fficlient, FfiClient, delete_department, ARG(id, I64), VOID, FfiApiError)                \
  METHOD(fficlient, FfiClient, list_department_members, ARG(id, I64),                             \
         REC(FfiDepartmentMembers), FfiApiError)                                                  \
  METHOD(fficlient, FfiClient, save_department_members, ARG(id, I64) ARG(user_ids, LIST(I64)),    \
         VOID, FfiApiError)                                                                       \
  METHOD(fficlient, FfiClient, push_config, , REC(FfiPushConfig), FfiApiError)                    \
  METHOD(fficlient, FfiClient, push_register,                                                     \
         ARG(push_token, STRING) ARG(platform, STRING) ARG(device_name, OPT(STRING))              \
         ARG(push_env, OPT(STRING)),                                                              \
         VOID, FfiApiError)                                                                       \
  METHOD(fficlient, FfiClient, push_update,                                                       \
         ARG(old_push_token, STRING) ARG(new_push_token, STRING) ARG(platform, STRING),           \
         VOID, FfiApiError)                                                                       \
  METHOD(fficlient, FfiClient, push_unregister, ARG(push_token, STRING), VOID, FfiApiError)       \
  METHOD(fficlient, FfiClient, push_badge_reset, , VOID, FfiApiError)                             \
  METHOD(fficlient, FfiClient, save_attachment,                                                   \
         ARG(file_url, STRING) ARG(file_name, OPT(STRING)) ARG(expected_size, OPT(I64))           \
         ARG(dir, STRING),                                                                        \
         STRING, FfiApiError)                                                                     \
  METHOD(fficlient, FfiClient, upload_attachment,                                                 \
         ARG(session_id, I64) ARG(file_data, BYTES) ARG(filename, STRING), REC(FfiMessage),       \
         FfiApiError)                                                                             \
  METHOD(fficlient, FfiClient, token, , OPT(STRING), NONE)                                        \
  METHOD(fficlient, FfiClient, set_token, ARG(token, OPT(STRING)), VOID, NONE)                    \
  METHOD(fficlient, FfiClient, base_url, , STRING, NONE)                                          \
                                                                                                  \
  METHOD(ffiaccounts, FfiAccounts, active, , OPT(REC(FfiAccount)), NONE)                          \
  METHOD(ffiaccounts, FfiAccounts, all_keys, , LIST(STRING), NONE)                                \
  METHOD(ffiaccounts, FfiAccounts, count, , U32, NONE)                                            \
  METHOD(ffiaccounts, FfiAccounts, list, , LIST(REC(FfiAccount)), NONE)                           \
  METHOD(ffiaccounts, FfiAccounts, remove, ARG(key, STRING), BOOL, NONE)                          \
  METHOD(ffiaccounts, FfiAccounts, set_active, ARG(key, STRING), BOOL, NONE)                      \
  METHOD(ffiaccounts, FfiAccounts, to_json, , STRING, NONE)                                       \
  METHOD(ffiaccounts, FfiAccounts, upsert,                                                        \
         ARG(base_url, STRING) ARG(user_id, OPT(I64)) ARG(user_name, OPT(STRING)), VOID, NONE)    \
  METHOD(ffiaccounts, FfiAccounts, upsert_with_email,                                             \
         ARG(base_url, STRING) ARG(user_id, OPT(I64)) ARG(user_name, OPT(STRING))                 \
         ARG(email, OPT(STRING)),                                                                 \
         VOID, NONE)                                                                              \
                                                                                                  \
  METHOD(ffiwebsocket, FfiWebSocket, start, ARG(listener, LISTENER_HANDLE), VOID, NONE)           \
  METHOD(ffiwebsocket, FfiWebSocket, stop, , VOID, NONE)                                          \
                                                                                                  \
  LISTENER(ffiwslistener, FfiWsListener, on_connected, , VOID, NONE)                              \
  LISTENER(ffiwslistener, FfiWsListener, on_disconnected, , VOID, NONE)                           \
  LISTENER(ffiwslistener, FfiWsListener, on_session_queued, ARG(session_id, I64), VOID, NONE)     \
  LISTENER(ffiwslistener, FfiWsListener, on_session_assigned,                                     \
           ARG(session_id, I64) ARG(agent_id, OPT(I64)), VOID, NONE)                              \
  LISTENER(ffiwslistener, FfiWsListener, on_session_transferred,                                  \
           ARG(session_id, I64) ARG(from_agent_id, OPT(I64)) ARG(to_agent_id, OPT(I64)),          \
           VOID, NONE)                                                                            \
  LISTENER(ffiwslistener, FfiWsListener, on_session_closed, ARG(session_id, I64), VOID, NONE)     \
  LISTENER(ffiwslistener, FfiWsListener, on_message,                                              \
           ARG(session_id, I64) ARG(message, REC(FfiMessage)), VOID, NONE)
/* clang-format on */

/* The three objects, for consumers that need one expansion per object. */
#define VARNEL_INTERFACE_OBJECTS(OBJECT) \
  OBJECT(fficlient, FfiClient)           \
  OBJECT(ffiaccounts, FfiAccounts)       \
  OBJECT(ffiwebsocket, FfiWebSocket)

/* Symbol names. The prefix and family words are fixed; both halves use these. */
#define VARNEL_SYM_CONSTRUCTOR(object_lc, name) varnel_core_fn_constructor_##object_lc##_##name
/* The kb_get row of FfiClient gives varnel_core_fn_method_fficlient_kb_get. Callers hand the row's
   name on through other macros, which expand it before it is pasted here, so no macro called
   `list`, `remove` or like another operation may be in scope where the table is expanded, or the
   symbol would silently change. */
#define VARNEL_SYM_METHOD(object_lc, name) varnel_core_fn_method_##object_lc##_##name
/* With no object part to keep symbols apart, each FUNCTION row needs a name of its own, whereas
   constructors can share `new` because the object is in their symbol. The family word here is
   `func`, as in varnel_core_fn_func_login_qr, while the checksum text spells it `function`;
   changing one does not change the other. */
#define VARNEL_SYM_FUNCTION(name) varnel_core_fn_func_##name
/* Filled in from VARNEL_INTERFACE_OBJECTS, not from the operation table, so a clone entry has no
   checksum. Because a method uses up the reference it receives, a caller that wants to keep its
   object clones first: one reference becomes two, the method takes one, and the caller's own is
   left. */
#define VARNEL_SYM_CLONE(object_lc) varnel_core_fn_clone_##object_lc
/* Balances references that no method has consumed. After a clone is passed to a method, the caller
   still owes one free for the reference it kept, but none for the one it passed; freeing that one
   too would drop the count once too often and could end the object while others still hold it. */
#define VARNEL_SYM_FREE(object_lc) varnel_core_fn_free_##object_lc
/* Same shape as the call symbol with `checksum` in place of `fn`, so with_token gives
   varnel_core_checksum_constructor_fficlient_with_token. The symbol uses the lower-case object
   name, but the expected value is looked up as checksum_of("FfiClient", "with_token"); asking with
   "fficlient" finds no row and returns 0. */
#define VARNEL_SYM_CHECKSUM_CONSTRUCTOR(object_lc, name) \
  varnel_core_checksum_constructor_##object_lc##_##name
/* Serves listener rows as well: on_message becomes
   varnel_core_checksum_method_ffiwslistener_on_message, although its hashed text starts with
   `listener`. A listener row gets this symbol but no call symbol, since those operations are
   reached through FfiWsListenerVtable. A method and a listener operation with the same object and
   name would therefore collide here. */
#define VARNEL_SYM_CHECKSUM_METHOD(object_lc, name) varnel_core_checksum_method_##object_lc##_##name
/* For login_qr the hashed text is "function login_qr( text: STRING; ) -> OPT(REC(FfiQrMatrix)) !
   NONE". Argument names are part of it, so renaming `text` changes the checksum even though the C
   prototype stays compatible, and both halves must then be rebuilt from the same table. */
#define VARNEL_SYM_CHECKSUM_FUNCTION(name) varnel_core_checksum_func_##name

/* C boundary type of each type word: VARNEL_CTYPE_##type (paste the unexpanded word). */
#define VARNEL_CTYPE_I8 int8_t
/* The same C type as I8, so the compiler cannot tell the two words apart; only the checksum text
   does. It works both ways across the boundary: `int8_t helpful,` as a parameter of kb_vote and a
   plain int8_t result from remove and set_active of FfiAccounts. */
#define VARNEL_CTYPE_BOOL int8_t
/* Used in the table by the count result of FfiAccounts alone. A new type word needs a line in this
   group before a row can use it; otherwise the paste leaves an unknown name such as
   VARNEL_CTYPE_U16 in the prototype and core.h no longer compiles. */
#define VARNEL_CTYPE_U32 uint32_t
/* A plain number has no way to say "absent", so a value that may be missing is written OPT(I64)
   and crosses as a buffer. on_session_assigned shows both: int64_t session_id beside ByteBuffer
   agent_id. The vtable struct in core.h is written by hand, so a change to a listener row's types
   must be made there too. */
#define VARNEL_CTYPE_I64 int64_t
/* Unsigned, so a negative number passed as max_bytes to fetch_web_resource converts to a huge
   limit: -1 arrives as 18446744073709551615. */
#define VARNEL_CTYPE_U64 uint64_t
/* ByteBuffer is declared in core.h after this header is included; that works because the name is
   only looked up where the table is expanded. The core owns buffer storage, so a caller builds a
   text argument with varnel_core_buffer_from_bytes, whose ByteView counts in int32_t and so
   carries at most 2147483647 bytes. */
#define VARNEL_CTYPE_STRING ByteBuffer
/* Identical to STRING in C. Swapping the words in a row still compiles and links, and only the
   checksum shows that the two sides now read the buffer differently. */
#define VARNEL_CTYPE_BYTES ByteBuffer
/* The paste joins only the first token, so OPT(REC(FfiQrMatrix)) becomes
   VARNEL_CTYPE_OPT(REC(FfiQrMatrix)), and the inner type is dropped whatever its nesting. The
   prototype thus says neither what the buffer holds nor that it may hold no value. */
#define VARNEL_CTYPE_OPT(T) ByteBuffer
/* The whole list travels in one buffer with no separate count parameter: user_ids, a LIST(I64),
   expands to `ByteBuffer user_ids,`. Changing the element type leaves the prototype alone but
   alters the checksum text. */
#define VARNEL_CTYPE_LIST(T) ByteBuffer
/* Only the record's name reaches the checksum text, never its fields. Adding or reordering a field
   of FfiMessage therefore changes neither the prototype nor any checksum, so the code that writes
   the record and the code that reads it must be changed together. */
#define VARNEL_CTYPE_REC(T) ByteBuffer
/* The one parameterised word that uses its argument: OBJ(FfiClient) becomes VarnelFfiClient*. That
   opaque typedef is written by hand in core.h, so a new object needs one there as well as a line
   in VARNEL_INTERFACE_OBJECTS for its clone and free entries. */
#define VARNEL_CTYPE_OBJ(T) Varnel##T*
/* An integer rather than a pointer, 64 bits wide on every platform. The value given to start comes
   back as the first argument of each vtable call, release included; the handle says which listener
   is meant, while the functions themselves come from varnel_core_init_listener_vtable. */
#define VARNEL_CTYPE_LISTENER_HANDLE uint64_t
/* Fit for results only, since as an argument it would expand to `void name,`, which is not a valid
   parameter. An operation such as logout returns nothing, so its caller learns of a failure from
   call_status alone. */
#define VARNEL_CTYPE_VOID void

/* One C parameter per argument, each followed by a comma. */
#define VARNEL_C_PARAM(name, type) VARNEL_CTYPE_##type name,

#endif /* VARNEL_INTERFACE_TABLE_H */
