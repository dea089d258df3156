/*
 * Implements one connection point: Advise stores each subscribing sink's dispatch interface under
 * a new cookie, Unadvise removes it by that cookie, and Fire invokes every stored sink. The sink
 * list, the cookie counter and the container pointer are shared under lock_. Sink code
 * (QueryInterface, Invoke and the final Release) runs outside the lock. The container pointer
 * holds no reference, and Detach and Move change it only when the caller names the current
 * container.
 */
#include "platform/com/connection_point.h"

#include "platform/base/text.h"

namespace platform::com {

ConnectionPoint::ConnectionPoint(REFIID events, IConnectionPointContainer* container)
    : events_(events), container_(container) {}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  const platform::MutexLock guard(lock_);
  *container = container_;
  // The out value is written before this check, so a detached point hands back null along with
  // E_UNEXPECTED.
  if (container_ == nullptr) return E_UNEXPECTED;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  *cookie = 0;
  ComPtr<IDispatch> events;
  // The sink is queried before the lock is taken, because its QueryInterface runs the sink's own
  // code.
  if (FAILED(sink->QueryInterface(events_, events.PutVoid())) || !events) return CONNECT_E_CANNOTCONNECT;
  const platform::MutexLock guard(lock_);
  // Cookies start at 1 and rise by one with each Advise, so the 0 written above never names a live
  // connection.
  DWORD assigned = next_cookie_++;
  connections_.push_back({assigned, std::move(events)});
  *cookie = assigned;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  ComPtr<IDispatch> released;  // released after the lock is left: a sink may call back
  const platform::MutexLock guard(lock_);
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->cookie == cookie) {
      released = std::move(it->sink);
      connections_.erase(it);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

void ConnectionPoint::Fire(DISPID id, std::vector<VARIANT>& args,
                           const std::function<void(const VARIANT& result)>& onResult) {
  std::vector<ComPtr<IDispatch>> sinks;
  {
    const platform::MutexLock guard(lock_);
    // The copied counted pointers keep each sink alive through its call even if it unsubscribes
    // meanwhile, and the lock is left before any Invoke runs.
    for (const Connection& each : connections_) sinks.push_back(each.sink);
  }
  // DISPPARAMS wants the last argument first, so args {a, b, c} become {c, b, a} with cArgs 3, and
  // every sink gets this same array.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  for (const ComPtr<IDispatch>& sink : sinks) {
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Variant result;
    sink->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(), nullptr,
                 nullptr);
    if (onResult) onResult(result.raw());
  }
}

bool ConnectionPoint::HasSinks() const {
  const platform::MutexLock guard(lock_);
  return !connections_.empty();
}

void ConnectionPoint::Detach(IConnectionPointContainer* container) {
  const platform::MutexLock guard(lock_);
  if (container_ == container) container_ = nullptr;
}

void ConnectionPoint::Move(IConnectionPointContainer* from, IConnectionPointContainer* to) {
  const platform::MutexLock guard(lock_);
  if (container_ == from) container_ = to;
}

}  // namespace platform::com
