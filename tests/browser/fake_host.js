// The launcher's side of the bridge, faked inside a test frame: it records
// every call the page scripts make and answers from the case's table. The
// frame asks the harness which case it belongs to and then loads the page
// scripts in the order the launcher injects them.
(function () {
  'use strict';

  var NEVER = {never: true};

  var host = {
    NEVER: NEVER,
    began: false,
    config: null,
    calls: [],       // {method, params} as the page sent them
    texts: [],       // the raw payload texts given to window.__invoke
    posted: [],      // raw web messages (main and secondary windows)
    errors: [],      // uncaught errors and unhandled rejections
    loadErrors: [],
    answers: {},

    // Calls of one method, in order.
    callsOf: function (method) {
      return host.calls.filter(function (c) { return c.method === method; });
    },
    methods: function () {
      return host.calls.map(function (c) { return c.method; });
    },
    // Resolves once a call of method has arrived (count of them, default 1).
    waitFor: function (method, count) {
      count = count || 1;
      return new Promise(function (resolve) {
        (function poll() {
          var found = host.callsOf(method);
          if (found.length >= count) {
            resolve(found[count - 1]);
          } else {
            setTimeout(poll, 5);
          }
        })();
      });
    },
    clear: function () {
      host.calls.length = 0;
      host.texts.length = 0;
      host.posted.length = 0;
    },

    // The answer for one page call: a promise of the value to send back.
    respond: function (message) {
      var answer = Object.prototype.hasOwnProperty.call(host.answers, message.method)
          ? host.answers[message.method] : null;
      if (answer === NEVER) return new Promise(function () {});
      return new Promise(function (resolve) {
        resolve(typeof answer === 'function' ? answer(message.params, message) : answer);
      }).then(function (value) {
        if (value === NEVER) return new Promise(function () {});
        return value;
      });
    },

    record: function (text) {
      host.texts.push(text);
      var message = JSON.parse(text);
      host.calls.push(message);
      return message;
    },

    loadFailed: function (src) {
      host.loadErrors.push(src);
    },

    begin: function () {
      var config = parent.__harness.frameConfig();
      host.config = config;
      host.began = true;
      host.answers = Object.assign({}, config.answers || {});
      window.addEventListener('error', function (event) {
        host.errors.push(event.error && event.error.message ? event.error.message : String(event.message));
      });
      window.addEventListener('unhandledrejection', function (event) {
        var r = event.reason;
        host.errors.push('unhandled rejection: ' + (r && r.message ? r.message : parent.__harness.show(r)));
      });
      if (config.ua) {
        Object.defineProperty(navigator, 'userAgent', {get: function () { return config.ua; }});
      }
      if (config.setup) config.setup(window, host);

      var mode = config.mode || 'invoke';
      var scripts = [];
      if (mode === 'invoke') {
        window.__invoke = function (text) {
          return host.respond(host.record(text));
        };
      } else if (mode === 'main' || mode === 'bind') {
        window.chrome = window.chrome || {};
        window.chrome.webview = {postMessage: function (text) { mainMessage(text); }};
        inline('window.__mireloPost = window.chrome.webview.postMessage.bind(window.chrome.webview);');
        scripts.push('/native/include/webview/bind_library.js');
      } else if (mode === 'secondary') {
        window.chrome = window.chrome || {};
        window.chrome.webview = {postMessage: function (text) { secondaryMessage(text); }};
      }
      scripts.forEach(external);
      if (mode === 'main') {
        inline("(function() {\n  'use strict';\n  var methods = [\"__invoke\"];\n  methods.forEach(function(name) {\n" +
            "    window.__webview__.onBind(name);\n  });\n})()");
        inline("window.__MIRELO_WIN = 'main';");
      }
      if (mode === 'secondary') {
        var prelude = parent.__harness.scriptText('/wire/secondary_prelude.js');
        if (typeof prelude !== 'string') {
          host.loadFailed('/wire/secondary_prelude.js');
        } else {
          var id = config.windowId || 'side';
          inline(prelude + "('" + id + "', " + (config.frameless ? 'true' : 'false') + ');');
        }
      }
      if (mode !== 'bind' && !config.noShim) external('/wire/client_shim.js');
      (config.scripts || []).forEach(external);
    }
  };

  // Written into the document like the external scripts, so that all of
  // them run in the order they were given, before the page's body exists.
  function inline(code) {
    if (/<\/script/i.test(code)) throw new Error('inline script text must not close its element');
    document.write('<script>' + code + '<\/script>');
  }

  function external(src) {
    document.write('<script src="' + src + '" onerror="__fakeHost.loadFailed(this.src)"><\/script>');
  }

  // The engine's part for the main window: a bound __invoke posts
  // {id, method, params}; the answer comes back through onReply, with the
  // result as JSON text (undefined for an empty result).
  function mainMessage(text) {
    host.posted.push(text);
    if (host.config.manual) return;
    var message = JSON.parse(text);
    if (message.method !== '__invoke' || host.config.mode === 'bind') return;
    var payload = host.record(message.params[0]);
    host.respond(payload).then(function (value) {
      reply(message.id, 0, value);
    }, function (error) {
      reply(message.id, 1, error);
    });
  }

  function reply(id, status, value) {
    setTimeout(function () {
      window.__webview__.onReply(id, status, value === undefined ? undefined : JSON.stringify(value));
    }, 0);
  }

  // The window host's part for a secondary window: "seq:payload" in,
  // __mireloResolve(seq, ok, jsonText) out.
  function secondaryMessage(text) {
    host.posted.push(text);
    if (host.config.manual) return;
    var colon = text.indexOf(':');
    var seq = Number(text.slice(0, colon));
    var payload = host.record(text.slice(colon + 1));
    host.respond(payload).then(function (value) {
      setTimeout(function () { window.__mireloResolve(seq, true, JSON.stringify(value)); }, 0);
    }, function (error) {
      setTimeout(function () { window.__mireloResolve(seq, false, JSON.stringify(error)); }, 0);
    });
  }

  window.__fakeHost = host;
})();
