/*
 * Puts a COM data object on the window system's clipboard and reads the clipboard back as a data
 * object. OleSetClipboard records the object as current and offers its HGLOBAL formats through a
 * ClipboardRenderer. The renderer's render callback pulls each format from the object on demand
 * via RenderFrom, and its release callback drops the record through LetGo. OleGetClipboard answers
 * the recorded object, or a SystemClipboardData that copies blocks out of the clipboard per
 * request. OleFlushClipboard requests every format, withdraws the offer and forgets the object.
 */
#include "platform/com/ole_clipboard.h"

#include "platform/base/thread_annotations.h"
#include "platform/win/clipboard.h"

using platform::com::ComObject;
using platform::com::ComPtr;

namespace {

struct OleClipboard {
  platform::Mutex lock;
  // Holds a reference on the object last set; it is null when the clipboard content was not put
  // there by OleSetClipboard or has since been let go.
  ComPtr<IDataObject> current GUARDED_BY(lock);
};

OleClipboard& Ole() {
  // A function-local static is created on first use, so no call depends on static initialisation
  // order.
  static OleClipboard clipboard;
  return clipboard;
}

FORMATETC GlobalFormat(WORD format) {
  return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// Takes the object's block for a format; the clipboard owns blocks it keeps, so a
// block the object still owns is copied.
HGLOBAL RenderFrom(IDataObject* data, UINT format) {
  FORMATETC wanted = GlobalFormat(static_cast<WORD>(format));
  STGMEDIUM medium;
  // A failed GetData or any medium other than HGLOBAL renders nothing and answers null.
  if (FAILED(data->GetData(&wanted, &medium))) return nullptr;
  if (medium.tymed != TYMED_HGLOBAL) {
    ReleaseStgMedium(&medium);
    return nullptr;
  }
  HGLOBAL block = medium.hGlobal;
  // With a null pUnkForRelease the block passes to the caller as is, without ReleaseStgMedium;
  // otherwise its bytes go into a fresh block and the object's medium is released.
  if (medium.pUnkForRelease != nullptr) {
    std::vector<std::uint8_t> bytes = platform::com::BytesOfBlock(block);
    block = platform::com::NewBlock(bytes.data(), bytes.size());
    ReleaseStgMedium(&medium);
  }
  return block;
}

void LetGo(IDataObject* data) {
  // Released is declared before the guard, so it is destroyed after the lock is dropped and the
  // object's final Release runs outside the mutex.
  ComPtr<IDataObject> released;
  OleClipboard& ole = Ole();
  const platform::MutexLock guard(ole.lock);
  // The pointer comparison keeps a release callback from an older offer from clearing an object
  // set since.
  if (ole.current.get() == data) released = std::move(ole.current);
}

// Reads the window system's clipboard: what is there when asked.
class SystemClipboardData : public ComObject<IDataObject> {
 public:
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    if ((format->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    if (!OpenClipboard(0)) return CLIPBRD_E_CANT_OPEN;
    HGLOBAL block = GetClipboardData(format->cfFormat);
    std::vector<std::uint8_t> bytes = platform::com::BytesOfBlock(block);
    CloseClipboard();
    // The null check comes after CloseClipboard, so the clipboard is closed on both paths.
    if (block == nullptr) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = platform::com::NewBlock(bytes.data(), bytes.size());
    return medium->hGlobal != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC* format) override {
    if (format == nullptr) return E_INVALIDARG;
    if ((format->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    return IsClipboardFormatAvailable(format->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return DATA_S_SAMEFORMATETC; }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    if (!OpenClipboard(0)) return CLIPBRD_E_CANT_OPEN;
    // EnumClipboardFormats(0) starts the walk, each call takes the previous format, and 0 ends it.
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
      formats.push_back(GlobalFormat(static_cast<WORD>(format)));
    }
    CloseClipboard();
    return platform::com::ReturnInterface(platform::com::MakeFormatEnumerator(std::move(formats)),
                                          enumerator);
  }
  HRESULT DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) override {
    if (enumerator != nullptr) *enumerator = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }
};

}  // namespace

HRESULT OleSetClipboard(IDataObject* data) {
  if (!OpenClipboard(0)) return CLIPBRD_E_CANT_OPEN;
  // A null object empties the clipboard only when the current content is ours; otherwise it leaves
  // another owner's content alone.
  if (data == nullptr) {
    bool ours = false;
    {
      OleClipboard& ole = Ole();
      const platform::MutexLock guard(ole.lock);
      ours = static_cast<bool>(ole.current);
    }
    if (ours) EmptyClipboard();
    CloseClipboard();
    return S_OK;
  }
  // Emptying lets the previous object go through its offer's release.
  EmptyClipboard();
  // Held adds a reference that the render callback and the current record share, keeping the
  // object alive while its formats are on offer.
  ComPtr<IDataObject> held(data);
  platform::win::ClipboardRenderer renderer;
  for (const FORMATETC& format : platform::com::OfferedFormats(data)) {
    // Only formats the object can give as HGLOBAL are offered, matching what RenderFrom accepts.
    if (format.tymed & TYMED_HGLOBAL) renderer.formats.push_back(format.cfFormat);
  }
  renderer.render = [held](UINT format) { return RenderFrom(held.get(), format); };
  // The release callback captures the raw pointer, not a reference, so it keeps nothing alive;
  // LetGo only compares it.
  renderer.released = [raw = data] { LetGo(raw); };
  {
    OleClipboard& ole = Ole();
    const platform::MutexLock guard(ole.lock);
    ole.current = held;
  }
  platform::win::OfferClipboardFormats(std::move(renderer));
  CloseClipboard();
  return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data) {
  if (data == nullptr) return E_INVALIDARG;
  ComPtr<IDataObject> answer;
  {
    OleClipboard& ole = Ole();
    const platform::MutexLock guard(ole.lock);
    answer = ole.current;
  }
  if (!answer) answer = ComPtr<IDataObject>(platform::com::MakeComObject<SystemClipboardData>().get());
  return platform::com::ReturnInterface(answer, data);
}

HRESULT OleFlushClipboard() {
  ComPtr<IDataObject> current;
  {
    OleClipboard& ole = Ole();
    const platform::MutexLock guard(ole.lock);
    current = ole.current;
  }
  if (!current) return S_OK;
  if (!OpenClipboard(0)) return CLIPBRD_E_CANT_OPEN;
  // Each format is requested before the offer is withdrawn, while the render callback can still
  // reach the object.
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    GetClipboardData(format);
  }
  platform::win::WithdrawClipboardFormats();
  CloseClipboard();
  // LetGo clears the record only if it still names this object.
  LetGo(current.get());
  return S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* data) {
  OleClipboard& ole = Ole();
  const platform::MutexLock guard(ole.lock);
  // A null object never counts as current, even when nothing is recorded.
  return data != nullptr && ole.current.get() == data ? S_OK : S_FALSE;
}
