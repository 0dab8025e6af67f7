// Bridge of a secondary window. The text is a function expression; the window
// host appends the call with its own values, e.g. "('side', true);", so that
// one script per window carries its id and frameless flag.
(function(windowId, frameless) {
  'use strict';
  if (window.__mireloShim) {
    return;
  }
  window.__mireloShim = true;
  window.__MIRELO_WIN = windowId;
  window.__MIRELO_FRAMELESS = frameless;

  // Bound now, so a page that replaces chrome.webview later cannot reroute calls.
  var postMessage = window.chrome.webview.postMessage.bind(window.chrome.webview);
  var seq = 0;
  var pending = Object.create(null);

  window.__invoke = function(payload) {
    return new Promise(function(resolve, reject) {
      seq += 1;
      pending[seq] = {resolve: resolve, reject: reject};
      postMessage(seq + ':' + payload);
    });
  };

  window.__mireloResolve = function(n, ok, jsonText) {
    var entry = pending[n];
    if (!entry) {
      return;
    }
    delete pending[n];
    var value = null;
    try {
      value = JSON.parse(jsonText);
    } catch (e) {
      value = null;
    }
    if (ok) {
      entry.resolve(value);
    } else {
      entry.reject(value);
    }
  };
})
