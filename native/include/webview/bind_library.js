// Page side of the bound native functions: window.__webview__ posts each call
// as a JSON message with a fresh id and settles its promise when the engine
// evaluates onReply for that id.
(function() {
'use strict';

var post = function(message) {
  return window.__mireloPost(message);
};

function newId() {
  var crypto = window.crypto || window.msCrypto;
  var bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  var id = '';
  for (var i = 0; i < bytes.length; i++) {
    id += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
  }
  return id;
}

var pending = Object.create(null);

function call(method) {
  var params = Array.prototype.slice.call(arguments, 1);
  var id = newId();
  var promise = new Promise(function(resolve, reject) {
    pending[id] = {resolve: resolve, reject: reject};
  });
  post(JSON.stringify({id: id, method: method, params: params}));
  return promise;
}

function onReply(id, status, result) {
  var entry = pending[id];
  if (!entry) {
    return;
  }
  // One reply settles a call; a repeated reply for the same id must find
  // nothing rather than touch a promise that is already settled.
  delete pending[id];
  if (result !== undefined) {
    try {
      result = JSON.parse(result);
    } catch (e) {
      entry.reject(new Error('Failed to parse binding result as JSON'));
      return;
    }
  }
  if (status === 0) {
    entry.resolve(result);
  } else {
    entry.reject(result);
  }
}

function onBind(name) {
  if (Object.prototype.hasOwnProperty.call(window, name)) {
    throw new Error('Property "' + name + '" already exists');
  }
  window[name] = function() {
    return call.apply(null, [name].concat(Array.prototype.slice.call(arguments)));
  };
}

function onUnbind(name) {
  if (!Object.prototype.hasOwnProperty.call(window, name)) {
    throw new Error('Property "' + name + '" does not exist');
  }
  delete window[name];
}

window.__webview__ = {
  post: post,
  call: call,
  onReply: onReply,
  onBind: onBind,
  onUnbind: onUnbind
};
})();
