/*
 * Plays the core for the tests by sending plain function pointers to the FakeCore built last. The
 * entries carry no object, so the thunks find it through currentFake, and that fake must stay
 * alive while a library can still call them. Buffers are copied into a map and stay there after a
 * free, so tests can count releases without touching dead memory.
 */
#include "fake_core.h"

#include <utility>

namespace varnel::app::bindings::testing {
namespace {

FakeCore* currentFake = nullptr;

ByteBuffer thunkFromBytes(ByteView view, CallStatus* status) {
  return currentFake->bufferFromBytes(view, status);
}
void thunkFree(ByteBuffer buffer, CallStatus* status) {
  currentFake->bufferFree(buffer, status);
}
uint32_t thunkContractVersion() {
  ++currentFake->contractVersionCalls;
  return currentFake->contractVersion;
}
void thunkRegister(const FfiWsListenerVtable* vtable) {
  ++currentFake->registrations;
  currentFake->registeredVtable = vtable;
}

// A checksum entry takes no argument, so each index needs a function of its own: thunkChecksum<3>
// answers with element 3.
template <size_t I>
uint16_t thunkChecksum() {
  return currentFake->checksum(I);
}

template <size_t... I>
constexpr std::array<uint16_t (*)(), sizeof...(I)> checksumThunks(std::index_sequence<I...>) {
  return {&thunkChecksum<I>...};
}

constexpr auto kChecksumThunks = checksumThunks(std::make_index_sequence<kFakeChecksumCount>());

}  // namespace

FakeCore::FakeCore() {
  currentFake = this;
  for (size_t i = 0; i < kFakeChecksumCount; ++i) {
    // Each index gets a different value, such as 0x100E for 2, so a mixed-up order would show. The
    // answers start out equal and pass the check.
    checksumExpected[i] = static_cast<uint16_t>(0x1000 + i * 7);
    checksumAnswers[i] = checksumExpected[i];
  }
}

FakeCore::~FakeCore() {
  // A fake built later keeps its place when an older one is destroyed.
  if (currentFake == this) currentFake = nullptr;
}

FakeCore& FakeCore::current() {
  return *currentFake;
}

CoreEntries FakeCore::entries() {
  // Cleared first, so a second call does not list the checks twice.
  checks_.clear();
  for (size_t i = 0; i < kFakeChecksumCount; ++i) {
    checks_.push_back({"operation", kChecksumThunks[i], checksumExpected[i]});
  }
  CoreEntries entries{};
  entries.bufferFromBytes = thunkFromBytes;
  entries.bufferFree = thunkFree;
  entries.contractVersion = thunkContractVersion;
  entries.initListenerVtable = thunkRegister;
  entries.checksums = checks_;
  return entries;
}

ByteBuffer FakeCore::allocate(const uint8_t* data, size_t len) {
  std::vector<uint8_t> storage(data, data + len);
  storage.reserve(len + 1);  // a non-null data pointer also for an empty buffer
  // Taken after reserve, which may move the storage. Moving the vector into the map keeps its heap
  // block, so the pointer stays valid.
  uint8_t* p = storage.data();
  allocations_[p] = Allocation{std::move(storage), 0};
  return ByteBuffer{len, len, p};
}

ByteBuffer FakeCore::makeBuffer(const std::vector<uint8_t>& bytes) {
  return allocate(bytes.data(), bytes.size());
}

ByteBuffer FakeCore::bufferFromBytes(ByteView view, CallStatus* status) {
  if (view.len < 0 || (view.data == nullptr && view.len != 0)) {
    status->code = 2;
    return {};
  }
  lowered_.emplace_back(view.data, view.data + view.len);
  return allocate(view.data, static_cast<size_t>(view.len));
}

void FakeCore::bufferFree(ByteBuffer buffer, CallStatus* status) {
  if (buffer.data == nullptr) {
    if (buffer.capacity != 0 || buffer.len != 0) status->code = 2;
    return;
  }
  auto it = allocations_.find(buffer.data);
  if (it == allocations_.end()) {
    status->code = 2;
    return;
  }
  // A second free is just recorded, as the storage is still held.
  if (++it->second.frees > 1) doubleFree_ = true;
}

uint16_t FakeCore::checksum(size_t index) {
  ++checksumCalls;
  return checksumAnswers[index];
}

int FakeCore::freeCount(const uint8_t* data) const {
  auto it = allocations_.find(data);
  // -1 means the pointer was not handed out here, 0 that it has not been freed.
  return it == allocations_.end() ? -1 : it->second.frees;
}

size_t FakeCore::liveBuffers() const {
  size_t live = 0;
  for (const auto& [data, allocation] : allocations_) {
    if (allocation.frees == 0) ++live;
  }
  return live;
}

}  // namespace varnel::app::bindings::testing
