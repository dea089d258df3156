/*
 * Serves a tree's data to clipboard and drag consumers through IDataObject. Each request except
 * the reference format is first checked by QueryGetData against formats_. It is then answered from
 * a medium stored by SetData if one exists, else rendered by the tree that Owner() finds. The tree
 * is looked up by process id and tree id on every call, so nothing is rendered once it is gone.
 * SetData adds unknown formats to formats_, so later queries and enumerations offer them too.
 */
#include "controls/vtree/vt_data_object.h"

#include <cstring>

#include "platform/kernel/process.h"

TVTDataObject::TVTDataObject(TViewTreeStreams& owner, bool forClipboard)
    : ownerId_(owner.TreeId()), forClipboard_(forClipboard), formats_(owner.OwnClipboardFormats()) {}

TVTDataObject::~TVTDataObject() {
  // Only clipboard objects report their end, and only while their tree is still found.
  if (TViewTreeStreams* owner = Owner(); owner != nullptr && forClipboard_) owner->ClipboardObjectGone(this);
  // Each stored medium is released here, freeing copied blocks and dropping the references
  // StgMediumIncRef added.
  for (TInternalMedium& entry : internalMedia_) ReleaseStgMedium(&entry.Medium);
}

TViewTreeStreams* TVTDataObject::Owner() const {
  // Looked up anew on each call, never cached; null once no tree with ownerId_ exists in this
  // process.
  return TViewTreeStreams::FindLiveTree(GetCurrentProcessId(), ownerId_);
}

TVTDataObject::TInternalMedium* TVTDataObject::FindInternal(WORD format) {
  for (TInternalMedium& entry : internalMedia_) {
    if (entry.Format == format) return &entry;
  }
  return nullptr;
}

HRESULT TVTDataObject::GetData(const FORMATETC* formatEtcIn, STGMEDIUM* medium) {
  if (formatEtcIn == nullptr || medium == nullptr) return E_INVALIDARG;
  *medium = STGMEDIUM{};
  TViewTreeStreams* owner = Owner();
  // The reference format is answered before QueryGetData, so it works whether or not formats_
  // lists it; it is refused when the tree is gone or in tsClipboardFlushing.
  if (formatEtcIn->cfFormat == TreeGlobals().CF_VTREFERENCE) {
    if (owner == nullptr || owner->InState(tsClipboardFlushing)) return E_FAIL;
    // Two 32-bit values, 8 bytes in all: this process's id, then the tree id.
    const std::uint32_t reference[2] = {GetCurrentProcessId(), ownerId_};
    medium->hGlobal = platform::com::NewBlock(reference, sizeof reference);
    if (medium->hGlobal == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    return S_OK;
  }
  if (HRESULT query = QueryGetData(formatEtcIn); query != S_OK) return query;
  // A stored medium with tymed 0 counts as empty and falls through to rendering.
  if (TInternalMedium* stored = FindInternal(formatEtcIn->cfFormat);
      stored != nullptr && stored->Medium.tymed != 0) {
    // Shares rather than copies: an HGLOBAL goes out with this object as its AddRef'd
    // pUnkForRelease, so the block lives as long as the consumer's medium.
    return StgMediumIncRef(stored->Medium, *medium, false, this);
  }
  if (owner == nullptr) return E_FAIL;
  return owner->RenderOLEData(*formatEtcIn, *medium, forClipboard_);
}

HRESULT TVTDataObject::GetDataHere(const FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT TVTDataObject::QueryGetData(const FORMATETC* format) {
  if (format == nullptr) return E_INVALIDARG;
  // Only entries with the same clipboard format are checked; the first full match wins, else the
  // error of the last mismatching entry is returned. Example: two entries for a format, the first
  // with a wrong tymed and the second with a wrong aspect, give DV_E_DVASPECT; no entry at all
  // gives DV_E_FORMATETC.
  HRESULT result = DV_E_FORMATETC;
  for (const FORMATETC& offered : formats_) {
    if (offered.cfFormat != format->cfFormat) continue;
    // Tymed is a bit mask, so any one shared medium bit is enough.
    if ((offered.tymed & format->tymed) == 0) {
      result = DV_E_TYMED;
    } else if (offered.dwAspect != format->dwAspect) {
      result = DV_E_DVASPECT;
    } else if (offered.lindex != format->lindex) {
      result = DV_E_LINDEX;
    } else {
      return S_OK;
    }
  }
  return result;
}

HRESULT TVTDataObject::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) { return DATA_S_SAMEFORMATETC; }

HRESULT TVTDataObject::SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (format == nullptr || medium == nullptr) return E_INVALIDARG;
  TInternalMedium* entry = FindInternal(format->cfFormat);
  const bool offered = std::any_of(formats_.begin(), formats_.end(),
                                   [&](const FORMATETC& f) { return f.cfFormat == format->cfFormat; });
  // A format set here becomes offered, so QueryGetData and EnumFormatEtc report it afterwards.
  if (!offered) formats_.push_back(*format);
  if (entry == nullptr) {
    internalMedia_.push_back(TInternalMedium{format->cfFormat, STGMEDIUM{}});
    entry = &internalMedia_.back();
  } else {
    // The previous medium of this format is released before it is replaced.
    ReleaseStgMedium(&entry->Medium);
  }
  HRESULT result = S_OK;
  // With release the object takes the caller's medium as it is and frees it later; otherwise it
  // keeps its own copy.
  if (release) {
    entry->Medium = *medium;
  } else {
    result = StgMediumIncRef(*medium, entry->Medium, true, this);
    // A copy released through this very object would keep it alive forever.
    if (SUCCEEDED(result) && entry->Medium.pUnkForRelease != nullptr &&
        platform::com::IsSameObject(entry->Medium.pUnkForRelease, static_cast<IDataObject*>(this))) {
      entry->Medium.pUnkForRelease->Release();
      entry->Medium.pUnkForRelease = nullptr;
    }
  }
  // Advise sinks hear of each SetData, whether or not the copy succeeded.
  if (adviseHolder_) adviseHolder_->SendOnDataChange(this, 0, 0);
  return result;
}

HRESULT TVTDataObject::StgMediumIncRef(const STGMEDIUM& in, STGMEDIUM& out, bool copyInMedium,
                                       IDataObject* dataObject) {
  // out starts as a bitwise copy; the cases below replace the parts that must not be shared.
  out = in;
  // Shares the medium by naming dataObject as its release object; with neither a dataObject nor an
  // existing release object it cannot be shared and DV_E_TYMED results.
  auto releaseThrough = [&]() -> HRESULT {
    if (dataObject == nullptr && in.pUnkForRelease == nullptr) return DV_E_TYMED;
    out.pUnkForRelease = dataObject;
    return S_OK;
  };
  HRESULT result = S_OK;
  switch (in.tymed) {
    case TYMED_HGLOBAL:
      if (copyInMedium) {
        std::vector<std::uint8_t> bytes = platform::com::BytesOfBlock(in.hGlobal);
        // The copy is a new zero-initialised block of the same size, owned by out alone.
        out.hGlobal = platform::com::NewBlock(bytes.data(), bytes.size(), GMEM_FIXED | GMEM_ZEROINIT);
        if (out.hGlobal == nullptr) result = E_OUTOFMEMORY;
      } else {
        result = releaseThrough();
      }
      break;
    case TYMED_FILE: {
      std::size_t length = 0;
      while (in.lpszFileName != nullptr && in.lpszFileName[length] != 0) ++length;
      out.lpszFileName = static_cast<char16_t*>(CoTaskMemAlloc((length + 1) * sizeof(char16_t)));
      if (out.lpszFileName == nullptr) return E_OUTOFMEMORY;
      if (length > 0) std::memcpy(out.lpszFileName, in.lpszFileName, length * sizeof(char16_t));
      out.lpszFileName[length] = 0;
      break;
    }
    case TYMED_ISTREAM:
    case TYMED_ISTORAGE:
      // Stream and storage are shared: each medium then holds its own reference on the same
      // interface.
      if (in.pUnk != nullptr) in.pUnk->AddRef();
      break;
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      // GDI and metafile handles are never copied; they are shared only through a release object,
      // else DV_E_TYMED.
      result = in.pUnkForRelease != nullptr || (dataObject != nullptr && !copyInMedium) ? releaseThrough()
                                                                                        : DV_E_TYMED;
      break;
    default:
      // Other tymeds, such as TYMED_NULL, stay as the bitwise copy.
      break;
  }
  if (FAILED(result)) {
    out = STGMEDIUM{};
    return result;
  }
  // The release object gains one reference per handed-out medium, dropped when that medium is
  // released.
  if (out.pUnkForRelease != nullptr) out.pUnkForRelease->AddRef();
  return S_OK;
}

HRESULT TVTDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (enumerator == nullptr) return E_INVALIDARG;
  *enumerator = nullptr;
  // Only the get direction is enumerated; OLE_S_USEREG sends set queries to the registry.
  if (direction != DATADIR_GET) return OLE_S_USEREG;
  return platform::com::ReturnInterface(platform::com::MakeFormatEnumerator(formats_), enumerator);
}

HRESULT TVTDataObject::DAdvise(const FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) {
  // The advise holder is created on the first DAdvise only.
  if (!adviseHolder_) {
    HRESULT created = CreateDataAdviseHolder(adviseHolder_.Put());
    if (FAILED(created)) return created;
  }
  return adviseHolder_->Advise(this, format, advf, sink, connection);
}

HRESULT TVTDataObject::DUnadvise(DWORD connection) {
  // Without an earlier DAdvise there is no holder and so no connection to remove.
  return adviseHolder_ ? adviseHolder_->Unadvise(connection) : E_NOTIMPL;
}

HRESULT TVTDataObject::EnumDAdvise(IEnumSTATDATA** enumerator) {
  if (enumerator != nullptr) *enumerator = nullptr;
  return adviseHolder_ ? adviseHolder_->EnumAdvise(enumerator) : OLE_E_ADVISENOTSUPPORTED;
}
