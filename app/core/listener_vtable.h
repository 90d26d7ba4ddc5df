// The table of plain entry points through which the core reports live events to the app.
#pragma once

#include <cstdint>

#include "boundary.h"

namespace varnel::app::core {

struct FfiWsListenerVtable {
  void (*onConnected)(uint64_t handle, void* outReturn, CallStatus* status);
  void (*onDisconnected)(uint64_t handle, void* outReturn, CallStatus* status);
  void (*onSessionQueued)(uint64_t handle, int64_t sessionId, void* outReturn, CallStatus* status);
  void (*onSessionAssigned)(uint64_t handle, int64_t sessionId, ByteBuffer agentId, void* outReturn,
                            CallStatus* status);
  void (*onSessionTransferred)(uint64_t handle, int64_t sessionId, ByteBuffer fromAgentId,
                               ByteBuffer toAgentId, void* outReturn, CallStatus* status);
  void (*onSessionClosed)(uint64_t handle, int64_t sessionId, void* outReturn, CallStatus* status);
  void (*onMessage)(uint64_t handle, int64_t sessionId, ByteBuffer message, void* outReturn,
                    CallStatus* status);
  void (*releaseListener)(uint64_t handle);
};

// The process-wide table; it lives as long as the process.
const FfiWsListenerVtable& listenerVtable();

}  // namespace varnel::app::core
