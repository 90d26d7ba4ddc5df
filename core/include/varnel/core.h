/* The C interface of the core library: buffers, call status, listener table and every entry. */
#ifndef VARNEL_CORE_H
#define VARNEL_CORE_H

#include <stdint.h>

#include "varnel/interface_table.h"

#ifdef __cplusplus
#define VARNEL_EXTERN_C extern "C"
#else
#define VARNEL_EXTERN_C
#endif

#define VARNEL_EXPORT VARNEL_EXTERN_C __attribute__((visibility("default")))

/* A byte run whose storage is always allocated and released by the core. Readers go by len
 * alone; data is null only when capacity and len are 0. */
typedef struct ByteBuffer {
  uint64_t capacity;
  uint64_t len;
  uint8_t* data;
} ByteBuffer;

/* Bytes borrowed from the caller for the duration of one call. */
typedef struct ByteView {
  int32_t len;
  const uint8_t* data;
} ByteView;

/* Status codes of a call. */
enum {
  VARNEL_CALL_SUCCESS = 0,
  VARNEL_CALL_ERROR = 1,            /* declared error; error_buf holds it serialised */
  VARNEL_CALL_UNEXPECTED_ERROR = 2, /* fault; error_buf holds its UTF-8 message */
};

/* The last argument of every entry that can fail. On success it is left as the caller set it. */
typedef struct CallStatus {
  int8_t code;
  ByteBuffer error_buf;
} CallStatus;

/* Objects cross as pointers to shared, reference-counted cells. */
typedef struct VarnelFfiClient VarnelFfiClient;
typedef struct VarnelFfiAccounts VarnelFfiAccounts;
typedef struct VarnelFfiWebSocket VarnelFfiWebSocket;

/* The user interface's listener entries, called by the core on a socket thread. Each operation
 * gets the listener handle, its arguments, a result pointer (never written) and a status the
 * core set to code 0 with an empty buffer. Optional agent ids and the message arrive as buffers
 * the user interface reads and frees. */
typedef struct FfiWsListenerVtable {
  void (*on_connected)(uint64_t handle, void* result, CallStatus* call_status);
  void (*on_disconnected)(uint64_t handle, void* result, CallStatus* call_status);
  void (*on_session_queued)(uint64_t handle, int64_t session_id, void* result,
                            CallStatus* call_status);
  void (*on_session_assigned)(uint64_t handle, int64_t session_id, ByteBuffer agent_id,
                              void* result, CallStatus* call_status);
  void (*on_session_transferred)(uint64_t handle, int64_t session_id, ByteBuffer from_agent_id,
                                 ByteBuffer to_agent_id, void* result, CallStatus* call_status);
  void (*on_session_closed)(uint64_t handle, int64_t session_id, void* result,
                            CallStatus* call_status);
  void (*on_message)(uint64_t handle, int64_t session_id, ByteBuffer message, void* result,
                     CallStatus* call_status);
  void (*release)(uint64_t handle);
} FfiWsListenerVtable;

/* Contract version, buffers and listener registration. */
VARNEL_EXPORT uint32_t varnel_core_contract_version(void);
VARNEL_EXPORT ByteBuffer varnel_core_buffer_from_bytes(ByteView bytes, CallStatus* call_status);
VARNEL_EXPORT void varnel_core_buffer_free(ByteBuffer buffer, CallStatus* call_status);
VARNEL_EXPORT void varnel_core_init_listener_vtable(const FfiWsListenerVtable* vtable);

#ifdef VARNEL_TEST_HOOKS
/* Test builds only: TLS connections made from now on also trust this PEM authority (the fake
 * support server's test authority). */
VARNEL_EXPORT void varnel_core_test_add_root_pem(ByteView pem);
/* Test builds only: live sockets made from now on use these timings (process-wide; 0 in a field
 * keeps that field's default): the keep-alive ping interval, the longest reconnect wait and the
 * time-out of opening a connection. Any thread. */
VARNEL_EXPORT void varnel_core_test_set_socket_timing(uint32_t ping_interval_ms,
                                                      uint32_t reconnect_wait_cap_ms,
                                                      uint32_t open_timeout_ms);
#endif

/* Clone adds a reference and returns the same pointer; free drops one. */
#define VARNEL_DECLARE_OBJECT_(object_lc, Object)                                      \
  VARNEL_EXPORT Varnel##Object* VARNEL_SYM_CLONE(object_lc)(Varnel##Object * object,   \
                                                            CallStatus * call_status); \
  VARNEL_EXPORT void VARNEL_SYM_FREE(object_lc)(Varnel##Object * object, CallStatus * call_status);
VARNEL_INTERFACE_OBJECTS(VARNEL_DECLARE_OBJECT_)
#undef VARNEL_DECLARE_OBJECT_

/* Operation entries and their checksums. A method consumes the object reference it is given. */
#define VARNEL_DECLARE_CONSTRUCTOR_(object_lc, Object, name, args, result, error)                  \
  VARNEL_EXPORT VARNEL_CTYPE_##result VARNEL_SYM_CONSTRUCTOR(object_lc,                            \
                                                             name)(args CallStatus * call_status); \
  VARNEL_EXPORT uint16_t VARNEL_SYM_CHECKSUM_CONSTRUCTOR(object_lc, name)(void);
#define VARNEL_DECLARE_METHOD_(object_lc, Object, name, args, result, error) \
  VARNEL_EXPORT VARNEL_CTYPE_##result VARNEL_SYM_METHOD(object_lc, name)(    \
      Varnel##Object * object, args CallStatus * call_status);               \
  VARNEL_EXPORT uint16_t VARNEL_SYM_CHECKSUM_METHOD(object_lc, name)(void);
#define VARNEL_DECLARE_FUNCTION_(name, args, result, error)                                     \
  VARNEL_EXPORT VARNEL_CTYPE_##result VARNEL_SYM_FUNCTION(name)(args CallStatus * call_status); \
  VARNEL_EXPORT uint16_t VARNEL_SYM_CHECKSUM_FUNCTION(name)(void);
#define VARNEL_DECLARE_LISTENER_(object_lc, Object, name, args, result, error) \
  VARNEL_EXPORT uint16_t VARNEL_SYM_CHECKSUM_METHOD(object_lc, name)(void);

VARNEL_INTERFACE(VARNEL_DECLARE_CONSTRUCTOR_, VARNEL_DECLARE_METHOD_, VARNEL_DECLARE_FUNCTION_,
                 VARNEL_DECLARE_LISTENER_, VARNEL_C_PARAM)

#undef VARNEL_DECLARE_CONSTRUCTOR_
#undef VARNEL_DECLARE_METHOD_
#undef VARNEL_DECLARE_FUNCTION_
#undef VARNEL_DECLARE_LISTENER_

#endif /* VARNEL_CORE_H */
