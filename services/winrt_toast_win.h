/*
 * Describes the binary interface of Windows Runtime toasts: vtable layouts, interface ids and a
 * table of combase functions. The statics interface yields a notifier, an XmlDocument takes the
 * XML through IXmlDocumentIO, the notification factory wraps that document in a toast, and the
 * notifier shows it. An activation comes back through IToastActivatedHandler, whose arguments
 * object gives the button's arguments and the user's input. Calls are made by vtable slot, so the
 * order of the methods must not change; IInspectable takes slots 0 to 5, and the first method
 * declared in an interface based on it is slot 6.
 */
#pragma once
// The few Windows Runtime interfaces the toast path uses, declared here as
// this program needs them (the MinGW headers here lack them). Methods the
// launcher never calls are kept as placeholders so that the slots line up.
#include <inspectable.h>
#include <windows.h>
#include <winstring.h>

namespace mirelo::winrt {

struct IXmlDocument : IInspectable {};  // the default interface of XmlDocument; no call of ours

// A second interface of the XmlDocument object, obtained by QueryInterface; once LoadXml has
// succeeded, the same object's IXmlDocument is what the notification factory takes.
struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HSTRING xml, IUnknown* settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveToFileAsync(IUnknown* file, IUnknown** operation) = 0;
};

// Identifies one event registration: an add_ method fills it in, and the matching remove_ method
// takes it back by value.
struct EventRegistrationToken {
  INT64 value;
};

// Declared ahead because the handler and the notification refer to each other.
struct IToastNotification;

// ITypedEventHandler<ToastNotification*, IInspectable*>: a delegate, based on
// IUnknown.
struct IToastActivatedHandler : IUnknown {
  // With IUnknown as the base this is slot 3, not 6. Windows makes the call, on an object the
  // program implements. args arrives as a plain IInspectable and has to be queried for the
  // event-args interfaces. The id of a parameterised delegate is derived from its type arguments,
  // so kIID_IToastActivatedHandler fits this pair of types only.
  virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IInspectable* args) = 0;
};

struct IToastNotification : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(IUnknown* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExpirationTime(IUnknown** value) = 0;
  // IUnknown* stands in for the real handler type: any interface pointer has the same size, so the
  // signature keeps its shape.
  virtual HRESULT STDMETHODCALLTYPE add_Dismissed(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken token) = 0;
  // Slot 11, after the five methods above. As with COM events in general, the source holds its own
  // reference to the handler.
  virtual HRESULT STDMETHODCALLTYPE add_Activated(IToastActivatedHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Failed(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken token) = 0;
};

struct IToastNotificationFactory : IInspectable {
  // The new toast comes back with a reference that the caller must release.
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** toast) = 0;
};

struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* toast) = 0;
  virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification* toast) = 0;
  // INT32 takes the place of an enum here, as it does for the template kind below; Windows Runtime
  // enums are 32 bits wide.
  virtual HRESULT STDMETHODCALLTYPE get_Setting(INT32* setting) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSchedule(IUnknown* scheduled) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSchedule(IUnknown* scheduled) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(IUnknown** list) = 0;
};

struct IToastNotificationManagerStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0;
  // app_id is the AppUserModelID the toast is shown under. A desktop program without package
  // identity needs this form, as the one above takes the id from the package.
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING app_id, IToastNotifier** notifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(INT32 kind, IXmlDocument** content) = 0;
};

struct IToastActivatedEventArgs : IInspectable {
  // The returned string belongs to the caller and is released with delete_string.
  virtual HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING* arguments) = 0;
};

// Not derived from IToastActivatedEventArgs: it is a separate interface of the same object and
// needs its own QueryInterface.
struct IToastActivatedEventArgs2 : IInspectable {
  // A ValueSet, given as its default interface IPropertySet (no methods of its
  // own).
  virtual HRESULT STDMETHODCALLTYPE get_UserInput(IInspectable** value_set) = 0;
};

// IMap<HSTRING, IInspectable*>
struct IStringObjectMap : IInspectable {
  // The key of a toast input is its id attribute, "reply" for the field toast_xml() writes. The
  // value is a boxed object, to be queried for IPropertyValue. A missing key makes the call fail.
  virtual HRESULT STDMETHODCALLTYPE Lookup(HSTRING key, IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasKey(HSTRING key, boolean* found) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetView(IUnknown** view) = 0;
  virtual HRESULT STDMETHODCALLTYPE Insert(HSTRING key, IInspectable* value, boolean* replaced) = 0;
  virtual HRESULT STDMETHODCALLTYPE Remove(HSTRING key) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

// IPropertyValue, up to GetString (slot 19).
struct IPropertyValue : IInspectable {
  // Tells which getter fits the boxed value; a getter for a type it cannot be converted to returns
  // a failure.
  virtual HRESULT STDMETHODCALLTYPE get_Type(INT32* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsNumericScalar(boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUInt8(BYTE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInt16(INT16* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUInt16(UINT16* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInt32(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUInt32(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInt64(INT64* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUInt64(UINT64* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSingle(FLOAT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDouble(DOUBLE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChar16(WCHAR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBoolean(boolean* value) = 0;
  // Thirteen methods stand before this one, so 6 + 13 gives slot 19; leaving one out would send
  // the call to the wrong function.
  virtual HRESULT STDMETHODCALLTYPE GetString(HSTRING* value) = 0;
};

struct IActivationFactory : IInspectable {
  // Creates an object of a class with a default constructor, such as XmlDocument, and returns it
  // as IInspectable to be queried further.
  virtual HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) = 0;
};

// {f7f3a506-1e87-42d6-bcfb-b8c809fa5494}
inline constexpr GUID kIID_IXmlDocument = {
    0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
// {6cd0e74e-ee65-4489-9ebf-ca43e87ba637}
inline constexpr GUID kIID_IXmlDocumentIO = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
// {04124b20-82c6-4229-b109-fd9ed4662b53}
inline constexpr GUID kIID_IToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
// {50ac103f-d235-4598-bbef-98fe4d1a3ad4}
inline constexpr GUID kIID_IToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
// {ab54de2d-97d9-5528-b6ad-105afe156530}
inline constexpr GUID kIID_IToastActivatedHandler = {
    0xab54de2d, 0x97d9, 0x5528, {0xb6, 0xad, 0x10, 0x5a, 0xfe, 0x15, 0x65, 0x30}};
// {e3bf92f3-c197-436f-8265-0625824f8dac}
inline constexpr GUID kIID_IToastActivatedEventArgs = {
    0xe3bf92f3, 0xc197, 0x436f, {0x82, 0x65, 0x06, 0x25, 0x82, 0x4f, 0x8d, 0xac}};
// {ab7da512-cc61-568e-81be-304ac31038fa}
inline constexpr GUID kIID_IToastActivatedEventArgs2 = {
    0xab7da512, 0xcc61, 0x568e, {0x81, 0xbe, 0x30, 0x4a, 0xc3, 0x10, 0x38, 0xfa}};
// {1b0d3570-0877-5ec2-8a2c-3b9539506aca}
inline constexpr GUID kIID_IStringObjectMap = {
    0x1b0d3570, 0x0877, 0x5ec2, {0x8a, 0x2c, 0x3b, 0x95, 0x39, 0x50, 0x6a, 0xca}};
// {4bd682dd-7554-40e9-9a9b-82654ede7e62}
inline constexpr GUID kIID_IPropertyValue = {
    0x4bd682dd, 0x7554, 0x40e9, {0x9a, 0x9b, 0x82, 0x65, 0x4e, 0xde, 0x7e, 0x62}};
// {00000035-0000-0000-c000-000000000046}
inline constexpr GUID kIID_IActivationFactory = {
    0x00000035, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The combase entry points, looked up at run time.
struct WinRtApi {
  // Works per thread. S_FALSE means the thread was already initialised in the same mode,
  // RPC_E_CHANGED_MODE that it is in another one.
  HRESULT(WINAPI* ro_initialize)(int type) = nullptr;
  // iid picks the interface wanted from the class's factory: its statics, its own factory or
  // IActivationFactory.
  HRESULT(WINAPI* ro_get_activation_factory)
  (HSTRING class_id, REFIID iid, void** factory) = nullptr;
  // length counts UTF-16 units without the terminator.
  HRESULT(WINAPI* create_string)
  (LPCWSTR text, UINT32 length, HSTRING* string) = nullptr;
  // Needed once for each string made by create_string or received from a getter; a null HSTRING is
  // the empty string and is accepted.
  HRESULT(WINAPI* delete_string)(HSTRING string) = nullptr;
  // The pointer leads into the string's own buffer: it must not be freed and is valid only until
  // the string is deleted.
  PCWSTR(WINAPI* get_string_raw_buffer)
  (HSTRING string, UINT32* length) = nullptr;
};

// True when combase.dll and all five functions were found; probed once.
// `api` receives them. Safe from any thread after the first call on the UI
// thread.
[[nodiscard]] bool load_winrt(const WinRtApi** api);

}  // namespace mirelo::winrt
