// Plain COM objects for the WebView2 backend (mingw-w64 has no WRL): the engine's completion and
// event handlers made from lambdas, and the environment options with the app:// scheme's
// registration, which the SDK only offers through WRL.
#pragma once

#include <windows.h>
#include <WebView2.h>
#include <atomic>
#include <functional>
#include <objbase.h>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::shell::win {

// Owns one reference of a COM object.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}  // takes over a reference
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref& operator=(const Ref& o) {
    Ref copy(o);
    std::swap(p_, copy.p_);
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T** put() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The same object under another of its interfaces; empty when it has not that one.
  template <class U>
  Ref<U> as(const IID& iid) const {
    Ref<U> out;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

// Reference counting and QueryInterface for an object with one interface besides IUnknown.
template <class Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == iid_) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::atomic<ULONG> refs_{1};
};

// A handler interface (one Invoke method) answered by a function; its arguments are read off the
// interface's own Invoke.
template <class Interface, class Signature = decltype(&Interface::Invoke)>
class Handler;
template <class Interface, class Class, class... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> final : public ComObject<Interface> {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> fn) : ComObject<Interface>(iid), fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    // An exception must never cross into the engine.
    try {
      return fn_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  std::function<HRESULT(Args...)> fn_;
};

// A new handler (one reference, held by the result) answering with `fn`.
template <class Interface, class Fn>
Ref<Interface> handler(const IID& iid, Fn fn) {
  return Ref<Interface>(new Handler<Interface>(iid, std::move(fn)));
}

// A copy of `text` the caller frees with CoTaskMemFree, as COM's string getters hand out.
inline LPWSTR co_string(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
  return out;
}

// The app:// scheme as the engine registers it: with an authority (origin app://localhost, so the
// UI's module scripts are same-origin), secure, and reachable from app://localhost only.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring scheme, std::vector<std::wstring> origins)
      : ComObject(IID_ICoreWebView2CustomSchemeRegistration),
        scheme_(std::move(scheme)),
        origins_(std::move(origins)) {}
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* value) override { return give(scheme_, value); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return get(secure_, value); }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    secure_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    if (origins_.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
    if (!list) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < origins_.size(); ++i) {
      list[i] = co_string(origins_[i]);
      if (!list[i]) {
        for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(list[j]);
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *origins = list;
    *count = static_cast<UINT32>(origins_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    if (count && !origins) return E_POINTER;
    origins_.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return get(authority_, value); }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    authority_ = value;
    return S_OK;
  }

 private:
  static HRESULT give(const std::wstring& text, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = co_string(text);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT get(BOOL v, BOOL* value) {
    if (!value) return E_POINTER;
    *value = v;
    return S_OK;
  }
  std::wstring scheme_;
  std::vector<std::wstring> origins_;
  BOOL secure_ = FALSE;
  BOOL authority_ = FALSE;
};

// The environment's options: the SDK's target version (the loader picks a runtime at least that
// new) and the custom scheme registrations; every other option keeps the engine's default.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
 public:
  explicit EnvironmentOptions(std::wstring target_version) : target_version_(std::move(target_version)) {}
  EnvironmentOptions(const EnvironmentOptions&) = delete;
  EnvironmentOptions& operator=(const EnvironmentOptions&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ICoreWebView2EnvironmentOptions) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (riid == IID_ICoreWebView2EnvironmentOptions4) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return give(arguments_, value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return take(arguments_, value); }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return take(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return take(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** list) override {
    if (!count || !list) return E_POINTER;
    *count = 0;
    *list = nullptr;
    if (schemes_.empty()) return S_OK;
    auto* out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!out) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      out[i] = schemes_[i].get();
      out[i]->AddRef();
    }
    *list = out;
    *count = static_cast<UINT32>(schemes_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count,
                                                         ICoreWebView2CustomSchemeRegistration** list) override {
    if (count && !list) return E_POINTER;
    schemes_.clear();
    for (UINT32 i = 0; i < count; ++i) {
      list[i]->AddRef();
      schemes_.emplace_back(list[i]);
    }
    return S_OK;
  }

 private:
  ~EnvironmentOptions() = default;
  static HRESULT give(const std::wstring& text, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = co_string(text);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT take(std::wstring& field, LPCWSTR value) {
    field = value ? value : L"";
    return S_OK;
  }
  std::atomic<ULONG> refs_{1};
  std::wstring arguments_, language_, target_version_;
  std::vector<Ref<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace tarvo::shell::win
