/*
 * Supplies medium release, a generic list enumerator, a data advise holder, and helpers for global
 * memory blocks and offered formats. ListEnumerator hands out copies of its items from a position;
 * for STATDATA items it adds a sink reference to each copy. AdviseHolder keeps one reference per
 * registered sink under its lock, drops it on Unadvise or destruction, and calls sinks only after
 * the lock is left.
 */
#include "platform/com/data_object.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/thread_annotations.h"

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::MakeComObject;

// Zero bytes becomes one, so a null result means only that allocation failed.
void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void CoTaskMemFree(void* memory) { std::free(memory); }

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (medium == nullptr) return;
  if (medium->pUnkForRelease != nullptr) {
    medium->pUnkForRelease->Release();
  } else {
    // Stream and storage media give back their interface reference, HGLOBAL blocks and file names
    // are freed, and other kinds are left alone. The medium is cleared afterwards, so a second
    // call finds TYMED_NULL and does nothing.
    switch (medium->tymed) {
      case TYMED_HGLOBAL:
        GlobalFree(medium->hGlobal);
        break;
      case TYMED_FILE:
        CoTaskMemFree(medium->lpszFileName);
        break;
      case TYMED_ISTREAM:
      case TYMED_ISTORAGE:
        if (medium->pUnk != nullptr) medium->pUnk->Release();
        break;
      default:
        break;
    }
  }
  *medium = STGMEDIUM{};
}

namespace {

template <typename Interface, typename Item>
class ListEnumerator : public ComObject<Interface> {
 public:
  ListEnumerator(std::vector<Item> items, std::size_t index) : items_(std::move(items)), index_(index) {}

  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    if (out == nullptr && count > 0) return E_POINTER;
    ULONG taken = 0;
    // Copies items from the current position until Count are taken or the list ends. For example,
    // with 3 items at position 1, Next(5) copies 2, sets fetched to 2 and answers S_FALSE.
    while (taken < count && index_ < items_.size()) {
      out[taken] = items_[index_++];
      // A STATDATA copy gets its own sink reference, which the receiver then owns; formats need
      // none.
      Taken(out[taken]);
      ++taken;
    }
    if (fetched != nullptr) *fetched = taken;
    return taken == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // A skip past the end moves nothing: with 3 items at position 2, Skip(2) finds 1 left and
    // answers S_FALSE with the position still 2.
    if (items_.size() - index_ < count) return S_FALSE;
    index_ += count;
    return S_OK;
  }
  HRESULT Reset() override {
    index_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** clone) override {
    return platform::com::ReturnInterface(
        ComPtr<Interface>(MakeComObject<ListEnumerator>(items_, index_).get()), clone);
  }

 private:
  static void Taken(FORMATETC&) {}
  static void Taken(STATDATA& data) {
    if (data.pAdvSink != nullptr) data.pAdvSink->AddRef();
  }
  std::vector<Item> items_;
  std::size_t index_;
};

class AdviseHolder : public ComObject<IDataAdviseHolder> {
 public:
  ~AdviseHolder() override {
    for (STATDATA& entry : entries_) entry.pAdvSink->Release();
  }
  HRESULT Advise(IDataObject* data, const FORMATETC* format, DWORD advf, IAdviseSink* sink,
                 DWORD* connection) override {
    if (format == nullptr || sink == nullptr || connection == nullptr) return E_INVALIDARG;
    const platform::MutexLock guard(lock_);
    sink->AddRef();
    // Connection numbers are incremented from 0 before use, so the first is 1.
    entries_.push_back(STATDATA{*format, advf, sink, ++lastConnection_});
    *connection = lastConnection_;
    (void)data;
    return S_OK;
  }
  HRESULT Unadvise(DWORD connection) override {
    IAdviseSink* sink = nullptr;
    {
      const platform::MutexLock guard(lock_);
      // The matching entry is removed under the lock, and its sink is released after the lock is
      // left, since Release may run the sink's code.
      std::erase_if(entries_, [&](const STATDATA& entry) {
        if (entry.dwConnection != connection) return false;
        sink = entry.pAdvSink;
        return true;
      });
    }
    if (sink == nullptr) return OLE_E_NOCONNECTION;
    sink->Release();
    return S_OK;
  }
  HRESULT EnumAdvise(IEnumSTATDATA** enumerator) override {
    const platform::MutexLock guard(lock_);
    return platform::com::ReturnInterface(
        ComPtr<IEnumSTATDATA>(MakeComObject<ListEnumerator<IEnumSTATDATA, STATDATA>>(entries_, 0).get()),
        enumerator);
  }
  HRESULT SendOnDataChange(IDataObject* data, DWORD, DWORD) override {
    std::vector<STATDATA> entries;
    {
      const platform::MutexLock guard(lock_);
      entries = entries_;
      // Each copied entry takes its own reference, so a sink that unsubscribes during the calls
      // below stays alive until its call ends.
      for (STATDATA& entry : entries) entry.pAdvSink->AddRef();
    }
    for (STATDATA& entry : entries) {
      STGMEDIUM medium;
      // Data is fetched in the entry's own format unless the entry asked for ADVF_NODATA or no
      // object was given. A failed fetch still notifies, with a null medium.
      bool withData = (entry.advf & ADVF_NODATA) == 0 && data != nullptr &&
                      SUCCEEDED(data->GetData(&entry.formatetc, &medium));
      entry.pAdvSink->OnDataChange(&entry.formatetc, withData ? &medium : nullptr);
      if (withData) ReleaseStgMedium(&medium);
      entry.pAdvSink->Release();
    }
    return S_OK;
  }

 private:
  platform::Mutex lock_;
  std::vector<STATDATA> entries_ GUARDED_BY(lock_);
  DWORD lastConnection_ GUARDED_BY(lock_) = 0;
};

}  // namespace

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** holder) {
  return platform::com::ReturnInterface(ComPtr<IDataAdviseHolder>(MakeComObject<AdviseHolder>().get()),
                                        holder);
}

ComPtr<IEnumFORMATETC> platform::com::MakeFormatEnumerator(std::vector<FORMATETC> formats,
                                                           std::size_t index) {
  return ComPtr<IEnumFORMATETC>(
      MakeComObject<ListEnumerator<IEnumFORMATETC, FORMATETC>>(std::move(formats), index).get());
}

std::vector<FORMATETC> platform::com::OfferedFormats(IDataObject* data) {
  std::vector<FORMATETC> formats;
  ComPtr<IEnumFORMATETC> enumerator;
  // A null object, a failed EnumFormatEtc or a null enumerator each give an empty list; otherwise
  // formats are read one at a time until Next answers anything but S_OK.
  if (data == nullptr || FAILED(data->EnumFormatEtc(DATADIR_GET, enumerator.Put())) || !enumerator)
    return formats;
  FORMATETC format;
  while (enumerator->Next(1, &format, nullptr) == S_OK) formats.push_back(format);
  return formats;
}

std::vector<std::uint8_t> platform::com::BytesOfBlock(HGLOBAL memory) {
  auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
  if (bytes == nullptr) return {};
  std::vector<std::uint8_t> copy(bytes, bytes + GlobalSize(memory));
  GlobalUnlock(memory);
  return copy;
}

HGLOBAL platform::com::NewBlock(const void* bytes, std::size_t size, UINT flags) {
  HGLOBAL memory = GlobalAlloc(flags, size);
  if (memory == nullptr) return nullptr;
  // A zero-size block is returned without being locked or written.
  if (size > 0) {
    std::memcpy(GlobalLock(memory), bytes, size);
    GlobalUnlock(memory);
  }
  return memory;
}
