// The page API. Every function becomes one call through window.__invoke with
// the JSON text of {method, params}; the backend implements the methods and
// pushes events back through window.__emit({event, data}).
//
// !!! LOAD BEARING !!! The capability table is read from the source text of
// these functions: a wire call must be written as call('literal.name', ...),
// an event subscription as api.on('literal-name', ...), and a use of another
// page function as mirelo.path.to.fn(...). A call built from a variable name
// is invisible to the table.
(function () {
  'use strict';

  // ---- the wire ---------------------------------------------------------

  function call(method, params) {
    var message = params === undefined ? {method: method} : {method: method, params: params};
    var text = JSON.stringify(message);
    if (typeof window.__invoke !== 'function') {
      return Promise.reject(new Error('mirelo: this page has no bridge to the backend (window.__invoke is missing)'));
    }
    try {
      return Promise.resolve(window.__invoke(text));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  // For bookkeeping calls whose answer nobody waits for.
  function quiet(promise) {
    promise.then(undefined, function () {});
  }

  function report(error) {
    if (typeof window.reportError === 'function') {
      window.reportError(error);
    } else {
      setTimeout(function () { throw error; }, 0);
    }
  }

  function assign(target) {
    for (var i = 1; i < arguments.length; i++) {
      var source = arguments[i];
      if (source !== undefined && source !== null) {
        Object.keys(source).forEach(function (key) { target[key] = source[key]; });
      }
    }
    return target;
  }

  // Plain in any realm: the prototype is null or some realm's Object.prototype
  // (whose own prototype is null), so objects from another frame qualify.
  function isPlainObject(value) {
    if (value === null || typeof value !== 'object') return false;
    var proto = Object.getPrototypeOf(value);
    return proto === null || Object.getPrototypeOf(proto) === null;
  }

  // ---- events -----------------------------------------------------------

  var listeners = Object.create(null);

  var api = {
    call: call,
    on: function (event, fn) {
      (listeners[event] || (listeners[event] = [])).push(fn);
      return function () { api.off(event, fn); };
    },
    off: function (event, fn) {
      var list = listeners[event];
      if (!list) return;
      var i = list.indexOf(fn);
      if (i >= 0) list.splice(i, 1);
    }
  };

  window.__emit = function (msg) {
    if (!msg || typeof msg !== 'object') return;
    if (msg.event === 'beforequit') {
      answerBeforeQuit(msg.data);
      return;
    }
    // A snapshot, so a listener that removes itself (or another) while the
    // event is dispatched does not make a neighbour be skipped.
    var list = (listeners[msg.event] || []).slice();
    for (var i = 0; i < list.length; i++) {
      try {
        list[i](msg.data);
      } catch (e) {
        report(e);
      }
    }
  };

  // ---- bytes and base64 -------------------------------------------------

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return Promise.resolve(new Uint8Array(value));
    if (ArrayBuffer.isView(value)) {
      return Promise.resolve(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
    }
    if (typeof Blob !== 'undefined' && value instanceof Blob) {
      return value.arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
    }
    return null;
  }

  function isBinary(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value) ||
        (typeof Blob !== 'undefined' && value instanceof Blob);
  }

  // The binary string is gathered in slices only to keep fromCharCode's
  // argument list short; btoa then encodes the whole string once, because
  // slices encoded one by one would leave padding in the middle.
  function toBase64(bytes) {
    var binary = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function fromBase64(text) {
    var binary = atob(text || '');
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // ---- fetch ------------------------------------------------------------

  var fetchCounter = 0;
  var NULL_BODY_STATUSES = [204, 205, 304];

  function plainHeaders(headers) {
    if (headers === undefined || headers === null) return undefined;
    if (typeof Headers !== 'undefined' && headers instanceof Headers) {
      var fromHeaders = {};
      headers.forEach(function (value, name) { fromHeaders[name] = value; });
      return fromHeaders;
    }
    if (Array.isArray(headers)) {
      var fromPairs = {};
      headers.forEach(function (pair) { fromPairs[pair[0]] = pair[1]; });
      return fromPairs;
    }
    return headers;
  }

  function encodeBody(body, params) {
    if (body === undefined || body === null) return Promise.resolve(params);
    if (typeof body === 'string') {
      params.bodyText = body;
    } else if (typeof URLSearchParams !== 'undefined' && body instanceof URLSearchParams) {
      params.bodyText = body.toString();
    } else if (isBinary(body)) {
      return bytesOf(body).then(function (bytes) {
        params.bodyB64 = toBase64(bytes);
        return params;
      });
    } else {
      params.bodyText = String(body);
    }
    return Promise.resolve(params);
  }

  function pageFetch(url, init) {
    init = init || {};
    fetchCounter = (fetchCounter + 1) >>> 0;
    var id = 'f' + fetchCounter;
    var stream = !!init.stream;
    var params = {
      url: String(url), id: id, stream: stream, method: init.method,
      headers: plainHeaders(init.headers), redirect: init.redirect
    };
    return encodeBody(init.body, params).then(function (request) {
      return call('fetch', request);
    }).then(function (head) {
      head = head || {};
      var body = null;
      if (NULL_BODY_STATUSES.indexOf(head.status) < 0) {
        if (stream) {
          body = new ReadableStream({
            pull: function (controller) {
              return call('fetch.pull', {id: id}).then(function (chunk) {
                // Without this an empty answer would be pulled for ever.
                if (!chunk || typeof chunk !== 'object') {
                  throw new TypeError('mirelo.fetch: fetch.pull for ' + id + ' answered ' + JSON.stringify(chunk));
                }
                if (chunk.done) {
                  controller.close();
                } else {
                  controller.enqueue(fromBase64(chunk.bodyB64));
                }
              });
            },
            cancel: function () {
              return call('fetch.cancel', {id: id});
            }
          });
        } else if (head.bodyB64 !== undefined && head.bodyB64 !== null) {
          body = fromBase64(head.bodyB64);
        }
      }
      var response = new Response(body, {status: head.status, statusText: head.statusText, headers: head.headers});
      try {
        Object.defineProperty(response, 'url', {value: head.url, enumerable: true});
        Object.defineProperty(response, 'redirected', {value: head.redirected, enumerable: true});
      } catch (e) {
        // The response is complete without them.
      }
      return response;
    });
  }

  // ---- files --------------------------------------------------------------

  function volumeOf(path) {
    var match = /^\/(Volumes|Network|net)\/[^/]+/.exec(path);
    return match ? match[0] : '/';
  }

  function pageVolume() {
    if (location.protocol !== 'file:') return null;
    var path = location.pathname;
    try {
      path = decodeURIComponent(path);
    } catch (e) {
      // keep the raw path
    }
    return volumeOf(path);
  }

  function encodeSegments(path) {
    return path.split('/').map(encodeURIComponent).join('/');
  }

  function fileURL(path) {
    path = String(path);
    if (path.charAt(0) === '/' && path.charAt(1) !== '/' && navigator.userAgent.indexOf('Macintosh') >= 0) {
      // A file on another volume than the page is not reachable as file:.
      if (volumeOf(path) !== pageVolume()) return 'mirelo-media://file' + encodeSegments(path);
    }
    if (/^[A-Za-z]:[\\/]/.test(path) || path.indexOf('\\\\') === 0) path = path.replace(/\\/g, '/');
    var unc = path.indexOf('//') === 0;
    if (!unc && path.charAt(0) !== '/') path = '/' + path;
    var encoded = encodeSegments(path).replace(/%3A/gi, ':');
    return (unc ? 'file:' : 'file://') + encoded;
  }

  function osName() {
    var ua = navigator.userAgent;
    if (/Windows/i.test(ua)) return 'windows';
    if (/Linux|X11/.test(ua)) return 'linux';
    return 'macos';
  }

  // ---- options ------------------------------------------------------------

  function dialogOptions(name, opts, stringField) {
    if (opts === undefined || opts === null) return {};
    if (stringField && typeof opts === 'string') {
      var fromString = {};
      fromString[stringField] = opts;
      return fromString;
    }
    if (isPlainObject(opts)) return opts;
    throw new TypeError('mirelo.dialog.' + name + '(message, opts): opts must be an object' +
        (stringField ? ' or a ' + stringField + ' string' : '') +
        ', got ' + (Array.isArray(opts) ? 'an array' : typeof opts));
  }

  function screenId(screen) {
    return screen !== null && typeof screen === 'object' ? screen.id : screen;
  }

  function codedError(prefix, answer) {
    var code = (answer && answer.code) || 'failed';
    var error = new Error((answer && answer.message) || prefix + code);
    error.code = code;
    return error;
  }

  // ---- before quit --------------------------------------------------------

  var beforeQuitHandlers = [];

  function answerBeforeQuit(data) {
    data = data || {};
    var qid = data.qid;
    // The backend waits only briefly for this acknowledgement and takes
    // silence for a page that is gone.
    quiet(call('app.beforeQuitAnswer', {qid: qid, ack: true}));
    var handlers = beforeQuitHandlers.slice();
    if (beforeQuitHandlers.length === 0) quiet(call('app.beforeQuit', {on: false}));
    var ok = true;
    var index = 0;
    function next() {
      if (index >= handlers.length) return Promise.resolve();
      var handler = handlers[index++];
      return new Promise(function (resolve) { resolve(handler({reason: data.reason})); }).then(function (verdict) {
        if (verdict === false) {
          ok = false;
          return undefined;
        }
        return next();
      }, function (error) {
        report(error);
        return next();
      });
    }
    return next().then(function () {
      quiet(call('app.beforeQuitAnswer', {qid: qid, ok: ok}));
    });
  }

  // ---- requirements ---------------------------------------------------------

  function installCommand(entries) {
    var manager = null;
    var packages = [];
    entries.forEach(function (entry) {
      var install = entry.install;
      if (!install) return;
      if (!manager) manager = install;
      (install.packages || []).forEach(function (name) {
        if (packages.indexOf(name) < 0) packages.push(name);
      });
    });
    if (!manager || packages.length === 0) return null;
    var command = String(manager.command || '');
    var first = (manager.packages || [])[0];
    var at = first === undefined ? -1 : command.indexOf(first);
    return at >= 0 ? command.slice(0, at) + packages.join(' ') : command;
  }

  // ---- the API object ---------------------------------------------------

  var mirelo = {
    api: api,

    log: function (message) { return call('log', {message: message}); },
    quit: function (opts) { return call('quit', opts && opts.ask ? {ask: true} : {}); },
    embedURL: function (url) { return call('embed.url', {url: url}); },
    fetch: function (url, init) {
      return pageFetch(url, init);  // sends 'fetch', 'fetch.pull' and 'fetch.cancel'
    },
    notify: function (title, body, opts) { return call('notify', assign({title: title, body: body}, opts)); },
    proxyURL: function (url) { return 'mirelo-media://proxy/?u=' + encodeURIComponent(url); },
    fileURL: fileURL,

    system: {
      get os() { return osName(); },
      isMacOS: function () { return osName() === 'macos'; },
      isWindows: function () { return osName() === 'windows'; },
      isLinux: function () { return osName() === 'linux'; },
      info: function () { return call('system.info'); },
      architecture: function () {
        return call('system.info').then(function (info) { return info ? info.arch : undefined; });
      },
      capabilities: function () { return call('system.capabilities'); },
      locale: function () { return call('system.locale'); },
      battery: function () { return call('system.battery'); },
      wifi: function () { return call('system.wifi'); },
      idleTime: function () { return call('system.idleTime'); },
      requirements: function (ids, opts) {
        return call('system.requirements', {ids: ids || null, refresh: !!(opts && opts.refresh)});
      },
      missing: function (ids) {
        return mirelo.system.requirements(ids).then(function (entries) {
          return (entries || []).filter(function (entry) { return !entry.ok; });
        });
      },
      promptMissing: function (ids, opts) {
        opts = opts || {};
        return call('system.requirements', {ids: ids}).then(function (entries) {
          var missing = (entries || []).filter(function (entry) { return !entry.ok; });
          if (missing.length === 0) return {missing: [], copied: false};
          var command = installCommand(missing);
          var detail = missing.map(function (entry) {
            return '\u2022 ' + entry.feature + ' \u2014 ' + entry.detail;
          }).join('\n\n');
          if (command) detail += '\n\n' + command;
          var title = opts.title ||
              (missing.length === 1 ? missing[0].feature + ' needs a system package' : 'Some features need system packages');
          if (!command) {
            return call('dialog.alert', {message: title, detail: detail}).then(function () {
              return {missing: missing, copied: false};
            });
          }
          return call('dialog.confirm', {
            message: title, detail: detail, ok: opts.ok || 'Copy install command', cancel: opts.cancel || 'Not now'
          }).then(function (accepted) {
            if (!accepted) return {missing: missing, copied: false};
            return call('clip.write', {text: command}).then(function () {
              return {missing: missing, copied: true};
            }, function () {
              return {missing: missing, copied: false};
            });
          });
        });
      }
    },

    win: {
      get id() { return window.__MIRELO_WIN || 'main'; },
      open: function (id, opts) { return call('win.open', assign({id: id}, opts)); },
      close: function (id) { return call('win.close', id === undefined ? {} : {id: id}); },
      windows: function () { return call('win.windows'); },
      setTitle: function (title) { return call('win.setTitle', {title: title}); },
      setSize: function (width, height, opts) {
        return call('win.setSize', {width: width, height: height, units: opts && opts.units});
      },
      hide: function (opts) { return call('win.hide', opts || {}); },
      show: function (opts) { return call('win.show', opts || {}); },
      center: function () { return call('win.center'); },
      minimize: function () { return call('win.minimize'); },
      fullscreen: function (enabled) { return call('win.fullscreen', {enabled: enabled}); },
      setAlwaysOnTop: function (enabled) { return call('win.setAlwaysOnTop', {enabled: enabled}); },
      setResizable: function (enabled) { return call('win.setResizable', {enabled: enabled}); },
      setMinSize: function (width, height) { return call('win.setMinSize', {width: width, height: height}); },
      setZoom: function (factor) { return call('win.setZoom', {factor: factor}); },
      setClickThrough: function (enabled) { return call('win.setClickThrough', {enabled: enabled}); },
      setLevel: function (level) { return call('win.setLevel', {level: level}); },
      setAllSpaces: function (enabled) { return call('win.setAllSpaces', {enabled: enabled}); },
      setPosition: function (x, y, opts) {
        opts = opts || {};
        return call('win.setPosition', {x: x, y: y, screen: screenId(opts.screen), units: opts.units});
      },
      ensureOnScreen: function () { return call('win.ensureOnScreen'); },
      restore: function () { return call('win.restore'); },
      setFullscreen: function (enabled, opts) {
        return call('win.setFullscreen', {enabled: enabled, screen: screenId(opts && opts.screen)});
      },
      getState: function () { return call('win.getState'); },
      setHideOnClose: function (enabled) { return call('win.setHideOnClose', {enabled: enabled}); },
      setChrome: function (opts) { return call('win.setChrome', opts); },
      startDrag: function (opts) {
        if (opts && opts.files) return call('win.dragOut', opts);
        return call('win.startDrag');
      },
      startResize: function (edge) { return call('win.startResize', {edge: edge}); },
      dragOut: function (files) { return call('win.dragOut', {files: files}); },
      zoom: function () { return call('win.zoom'); },
      print: function () { return call('win.print'); },
      printToPDF: function (path) { return call('win.printToPDF', {path: path}); },
      find: function (term, opts) {
        opts = opts || {};
        return call('win.find', {term: term, forward: opts.forward !== false, matchCase: !!opts.matchCase});
      },
      stopFind: function () { return call('win.stopFind'); },
      share: function (opts) { return call('win.share', opts || {}); },
      onState: function (fn) { return api.on('window-state', fn); },
      onDrop: function (fn) {
        return api.on('drop', function (data) { fn(data && data.paths); });
      },
      menu: {
        set: function (menu) { return call('win.menu.set', {menu: menu}); },
        reset: function () { return call('win.menu.reset'); },
        update: function (id, patch) { return call('win.menu.update', assign({id: id}, patch)); },
        get: function () { return call('win.menu.get'); }
      }
    },

    menu: {
      set: function (menu) { return call('menu.set', {menu: menu}); },
      update: function (id, patch) { return call('menu.update', assign({id: id}, patch)); },
      get: function () { return call('menu.get'); },
      setContext: function (menu) { return call('menu.setContext', {menu: menu}); },
      on: function (fn) {
        return api.on('menu', function (data) { fn(data && data.id); });
      },
      onContext: function (fn) {
        return api.on('contextmenu', function (data) { fn(data && data.id); });
      }
    },

    store: {
      get: function (key) { return call('store.get', {key: key}); },
      set: function (key, value) { return call('store.set', {key: key, value: value}); },
      delete: function (key) { return call('store.delete', {key: key}); },
      all: function () { return call('store.all'); }
    },

    hotkey: {
      register: function (id, combo) { return call('hotkey.register', {id: id, combo: combo}); },
      unregister: function (id) { return call('hotkey.unregister', {id: id}); },
      on: function (fn) {
        return api.on('hotkey', function (data) { fn(data && data.id); });
      }
    },

    audio: {
      filters: function (list) { return call('audio.filters', {filters: list || []}); },
      filter: function (index, patch) { return call('audio.filterSet', {index: index, filter: patch || {}}); },
      balance: function (v) { return call('audio.balance', {value: v}); },
      clear: function () {
        return call('audio.balance', {value: 0}).then(function () {
          return call('audio.filters', {filters: []});
        });
      },
      pageChain: function (ctx) { return pageChain(ctx); },
      sampler: {
        load: function (name, source) {
          if (typeof source === 'string') return call('sampler.load', {name: String(name), path: source});
          if (!isBinary(source)) throw new TypeError('sampler.load: pass a path or an ArrayBuffer');
          return bytesOf(source).then(function (bytes) {
            return call('sampler.load', {name: String(name), bytesB64: toBase64(bytes)});
          });
        },
        play: function (name, opts) {
          return call('sampler.play', assign({name: name}, opts)).then(function (answer) {
            var id = answer !== null && typeof answer === 'object' ? answer.id : answer;
            return {
              id: id,
              set: function (patch) { return call('sampler.set', assign({id: id}, patch)); },
              stop: function () { return call('sampler.stop', {id: id}); }
            };
          });
        },
        set: function (id, patch) { return call('sampler.set', assign({id: id}, patch)); },
        stop: function (id) { return call('sampler.stop', {id: id}); },
        stopAll: function () { return call('sampler.stopAll'); },
        master: function (v) { return call('sampler.master', {value: v}); },
        unload: function (name) { return call('sampler.unload', {name: name}); }
      }
    },

    audioTap: {
      start: function (opts) {
        return call('audioTap.start', {opts: opts}).then(function (answer) {
          if (!answer || !answer.ok) throw codedError('audioTap: ', answer);
          return true;
        });
      },
      stop: function () { return call('audioTap.stop'); },
      on: function (fn) { return api.on('audio-tap', fn); }
    },

    clipboard: {
      read: function (format) { return call('clip.read', {format: format}); },
      write: function (data) { return call('clip.write', data); },
      changeCount: function () { return call('clip.changeCount'); },
      watch: function (intervalMs) {
        clipboardWatching = true;
        return call('clip.watch', {intervalMs: intervalMs});
      },
      unwatch: function () {
        clipboardWatching = false;
        return call('clip.unwatch');
      },
      onChange: function (fn) {
        if (!clipboardWatching) quiet(mirelo.clipboard.watch());
        return api.on('clipboard-change', fn);
      }
    },

    macos: {
      applescript: function (script) { return call('macos.applescript', {script: script}); },
      quickLook: function (path) { return call('macos.quickLook', {path: path}); },
      ocr: function (path) { return call('macos.ocr', {path: path}); },
      recorder: {
        start: function (opts) { return call('macos.recorder.start', opts || {}); },
        stop: function () { return call('macos.recorder.stop'); }
      },
      ai: {
        availability: function () { return call('macos.ai.availability'); },
        generate: function (prompt, opts) {
          opts = opts || {};
          if (opts.tools) {
            console.warn('mirelo.macos.ai.generate: `tools` only works from the backend (app.macos.ai.generate) \u2014 ignored here');
          }
          return call('macos.ai.generate', {prompt: prompt, instructions: opts.instructions});
        }
      },
      selectedText: function () { return call('macos.selectedText'); },
      otherWindows: function () { return call('macos.otherWindows'); },
      moveWindow: function (pid, rect) { return call('macos.moveWindow', assign({pid: pid}, rect)); }
    },

    dialog: {
      openFile: function (opts) { return call('dialog.openFile', {types: opts && opts.types}); },
      openFiles: function (opts) { return call('dialog.openFiles', {types: opts && opts.types}); },
      pickFolder: function () { return call('dialog.pickFolder'); },
      saveFile: function (opts) {
        return call('dialog.saveFile', {types: opts && opts.types, name: opts && opts.name});
      },
      alert: function (message, opts) {
        return call('dialog.alert', assign({message: message}, dialogOptions('alert', opts, 'detail')));
      },
      confirm: function (message, opts) {
        return call('dialog.confirm', assign({message: message}, dialogOptions('confirm', opts, 'detail')));
      },
      prompt: function (message, opts) {
        return call('dialog.prompt', assign({message: message}, dialogOptions('prompt', opts, null)));
      }
    },

    theme: {
      get: function () { return call('theme.get'); },
      on: function (fn) {
        return api.on('theme', function (data) { fn(data && data.dark); });
      }
    },

    app: {
      info: function () { return call('app.info'); },
      onBeforeQuit: function (fn) {
        if (typeof fn !== 'function') throw new TypeError('mirelo.app.onBeforeQuit(fn): fn must be a function');
        beforeQuitHandlers.push(fn);
        if (beforeQuitHandlers.length === 1) quiet(call('app.beforeQuit', {on: true}));
        var removed = false;
        return function () {
          if (removed) return;
          removed = true;
          var i = beforeQuitHandlers.indexOf(fn);
          if (i < 0) return;
          beforeQuitHandlers.splice(i, 1);
          if (beforeQuitHandlers.length === 0) quiet(call('app.beforeQuit', {on: false}));
        };
      },
      update: {
        check: function () { return call('update.check'); },
        install: function () { return call('update.install'); }
      },
      keystroke: function (combo) { return call('app.keystroke', {combo: combo}); },
      paste: function () { return call('app.paste'); },
      permissions: {
        check: function (name) { return call('perm.check', {name: name}); },
        request: function (name) { return call('perm.request', {name: name}); }
      },
      mousePosition: function () { return call('app.mouse'); },
      mouseTracking: {
        start: function (opts) {
          return call('app.mouseTracking.start', {opts: opts}).then(function (answer) {
            if (!answer || !answer.ok) throw codedError('mouseTracking: ', answer);
            return {ok: true};
          });
        },
        stop: function () { return call('app.mouseTracking.stop'); }
      },
      screens: function () { return call('app.screens'); },
      screenAt: function (x, y) { return call('app.screenAt', {x: x, y: y}); },
      screenFor: function (id) { return call('app.screenFor', {id: id}); },
      foregroundScreen: function () { return call('app.foregroundScreen'); },
      matchScreen: function (screen) { return call('app.matchScreen', {screen: screen}); },
      paths: function () { return call('app.paths'); },
      setAsDefaultHandler: function (scheme) { return call('app.setAsDefaultHandler', {scheme: scheme}); },
      shell: {
        open: function (target) { return call('shell.open', {target: target}); },
        reveal: function (path) { return call('shell.reveal', {path: path}); },
        trash: function (path) { return call('shell.trash', {path: path}); }
      },
      launchAtLogin: {
        get: function () { return call('login.get'); },
        set: function (enabled) { return call('login.set', {enabled: enabled}); }
      },
      badge: function (value) { return call('app.badge', {value: value}); },
      attention: function (opts) { return call('app.attention', opts || {}); },
      icon: function (path) { return call('app.icon', {path: path}); },
      progress: function (value) { return call('app.progress', {value: value}); },
      presence: function (state) { return call('app.presence', {state: state}); },
      power: {
        preventSleep: function (reason, opts) { return call('power.prevent', assign({reason: reason}, opts)); },
        allowSleep: function () { return call('power.allow'); }
      },
      frontmostApp: function () { return call('app.frontmost'); },
      spotlight: function (items) { return call('app.spotlight', {items: items}); },
      beep: function () { return call('sound.play', {}); },
      playSound: function (target) { return call('sound.play', {target: target}); },
      captureScreen: function (opts) { return call('app.captureScreen', {opts: opts}); },
      pickColor: function () { return call('app.pickColor'); },
      thumbnail: function (path, size) { return call('app.thumbnail', {path: path, size: size}); },
      secrets: {
        get: function (key) { return call('secrets.get', {key: key}); },
        set: function (key, value) { return call('secrets.set', {key: key, value: value}); },
        delete: function (key) { return call('secrets.delete', {key: key}); }
      },
      authenticate: function (reason) { return call('app.authenticate', {reason: reason}); },
      nowPlaying: {
        set: function (info) { return call('nowplaying.set', info || {}); },
        clear: function () { return call('nowplaying.clear'); }
      },
      say: function (text, opts) { return call('app.say', assign({text: text}, opts)); },
      stopSpeaking: function () { return call('app.stopSpeaking'); },
      voices: function () { return call('app.voices'); },
      onOpenUrl: function (fn) {
        return api.on('open-url', function (data) { fn(data && data.url); });
      },
      onOpenFiles: function (fn) {
        return api.on('open-files', function (data) { fn(data && data.paths); });
      },
      onNotificationClick: function (fn) {
        return api.on('notification-click', function (data) { fn(data && data.id); });
      },
      onNotificationAction: function (fn) { return api.on('notification-action', fn); },
      onScreensChanged: function (fn) { return api.on('screens-changed', fn); },
      onMediaKey: function (fn) { return api.on('media-key', fn); }
    },

    tray: {
      set: function (spec) { return call('tray.set', spec); },
      remove: function () { return call('tray.remove'); },
      position: function () { return call('tray.position'); },
      on: function (fn) {
        return api.on('tray', function (data) { fn(data && data.id); });
      },
      onClick: function (fn) {
        return api.on('trayclick', function () { fn(); });
      }
    }
  };

  var clipboardWatching = false;

  // ---- Web Audio chain in the page --------------------------------------

  function pageChain(ctx) {
    var input = ctx.createGain();
    var output = ctx.createGain();
    var stage = ctx.createGain();
    stage.channelCount = 2;
    stage.channelCountMode = 'explicit';
    stage.channelInterpretation = 'speakers';
    var splitter = ctx.createChannelSplitter(2);
    var left = ctx.createGain();
    var right = ctx.createGain();
    var merger = ctx.createChannelMerger(2);
    stage.connect(splitter);
    splitter.connect(left, 0);
    splitter.connect(right, 1);
    left.connect(merger, 0, 0);
    right.connect(merger, 0, 1);
    merger.connect(output);
    input.connect(stage);

    var slots = [];
    var nodes = [];

    function kind(slot) {
      return slot.type === 'gain' ? 'gain' : (slot.type || 'peaking');
    }

    function number(value, fallback) {
      return typeof value === 'number' && !isNaN(value) ? value : fallback;
    }

    function makeNode(slot) {
      if (kind(slot) === 'gain') {
        var gain = ctx.createGain();
        gain.gain.value = number(slot.gain, 1);
        return gain;
      }
      var biquad = ctx.createBiquadFilter();
      biquad.type = kind(slot);
      biquad.frequency.value = number(slot.frequency, 1000);
      biquad.Q.value = number(slot.Q, 1);
      biquad.gain.value = number(slot.gain, 0);
      return biquad;
    }

    function rebuild() {
      input.disconnect();
      nodes.forEach(function (node) { node.disconnect(); });
      nodes = slots.map(makeNode);
      var previous = input;
      nodes.forEach(function (node) {
        previous.connect(node);
        previous = node;
      });
      previous.connect(stage);
    }

    function glide(param, value) {
      param.setTargetAtTime(value, ctx.currentTime, 0.015);
    }

    var chain = {
      input: input,
      output: output,
      filters: function (list) {
        slots = (list || []).map(function (slot) { return assign({}, slot); });
        rebuild();
        return true;
      },
      filter: function (index, patch) {
        // Like every verb of the chain this answers true; a slot that is
        // neither in the list nor the next one after it changes nothing.
        if (!(index >= 0 && index <= slots.length) || index !== Math.floor(index)) return true;
        var old = slots[index];
        var merged = assign({}, old, patch);
        slots[index] = merged;
        if (!old || kind(old) !== kind(merged)) {
          rebuild();
          return true;
        }
        var node = nodes[index];
        if (kind(merged) === 'gain') {
          glide(node.gain, number(merged.gain, 1));
        } else {
          glide(node.frequency, number(merged.frequency, 1000));
          glide(node.Q, number(merged.Q, 1));
          glide(node.gain, number(merged.gain, 0));
        }
        return true;
      },
      balance: function (v) {
        v = number(v, 0);
        v = Math.max(-1, Math.min(1, v));
        left.gain.value = v > 0 ? 1 - v : 1;
        right.gain.value = v < 0 ? 1 + v : 1;
        return true;
      },
      clear: function () {
        chain.filters([]);
        chain.balance(0);
        return true;
      }
    };
    return chain;
  }

  // ---- sampler host (driven by the backend through EVAL) ---------------------

  var MAX_VOICES = 32;
  var sampler = {
    context: null,
    master: null,
    masterValue: 1,
    buffers: Object.create(null),
    voices: Object.create(null),
    sequence: 0
  };

  function audioContext() {
    if (!sampler.context) {
      var Context = window.AudioContext || window.webkitAudioContext;
      sampler.context = new Context();
      sampler.master = sampler.context.createGain();
      sampler.master.gain.value = sampler.masterValue;
      sampler.master.connect(sampler.context.destination);
    }
    if (sampler.context.state === 'suspended') {
      quiet(Promise.resolve(sampler.context.resume()));
    }
    return sampler.context;
  }

  function fadeOut(voice) {
    var ctx = sampler.context;
    voice.gain.gain.setTargetAtTime(0, ctx.currentTime, 0.015);
    try {
      voice.source.stop(ctx.currentTime + 0.05);
    } catch (e) {
      // already stopped
    }
  }

  function cut(voice) {
    try {
      voice.source.stop();
    } catch (e) {
      // already stopped
    }
    voice.source.disconnect();
    voice.gain.disconnect();
    voice.panner.disconnect();
  }

  // Stopping forgets the voice at once, so the voice limit counts only the
  // voices that still sound.
  function forgetVoice(id) {
    var voice = sampler.voices[id];
    if (voice) delete sampler.voices[id];
    return voice;
  }

  function bytesFromBackend(name) {
    return call('sampler.bytes', {name: name}).then(function (answer) {
      if (!answer || typeof answer.b64 !== 'string') throw new Error('sampler: no bytes for ' + name);
      return fromBase64(answer.b64).buffer;
    });
  }

  function loadBytes(name, path) {
    var fromFile;
    try {
      fromFile = fetch(fileURL(path)).then(function (response) {
        if (!response.ok) throw new Error('sampler: ' + response.status);
        return response.arrayBuffer();
      });
    } catch (e) {
      fromFile = Promise.reject(e);
    }
    return fromFile.then(undefined, function () { return bytesFromBackend(name); });
  }

  window.__mireloSampler = {
    load: function (name, path) {
      return loadBytes(name, path).then(function (bytes) {
        return audioContext().decodeAudioData(bytes);
      }).then(function (buffer) {
        sampler.buffers[name] = buffer;
        quiet(call('sampler.hostResult', {name: name, ok: true}));
      }, function (error) {
        quiet(call('sampler.hostResult', {name: name, ok: false, error: String(error && error.message || error)}));
      });
    },
    play: function (id, name, vol, pan, rate, loop) {
      var buffer = sampler.buffers[name];
      if (!buffer) return;
      var ctx = audioContext();
      var previous = forgetVoice(id);
      if (previous) fadeOut(previous);
      var ids = Object.keys(sampler.voices);
      if (ids.length >= MAX_VOICES) {
        var oldest = ids[0];
        ids.forEach(function (other) {
          if (sampler.voices[other].sequence < sampler.voices[oldest].sequence) oldest = other;
        });
        fadeOut(forgetVoice(oldest));
      }
      var source = ctx.createBufferSource();
      source.buffer = buffer;
      source.playbackRate.value = typeof rate === 'number' ? rate : 1;
      source.loop = !!loop;
      var gain = ctx.createGain();
      gain.gain.value = typeof vol === 'number' ? vol : 1;
      var panner = ctx.createStereoPanner();
      panner.pan.value = typeof pan === 'number' ? pan : 0;
      source.connect(gain);
      gain.connect(panner);
      panner.connect(sampler.master);
      var voice = {name: name, source: source, gain: gain, panner: panner, sequence: ++sampler.sequence};
      sampler.voices[id] = voice;
      source.onended = function () {
        if (sampler.voices[id] === voice) delete sampler.voices[id];
        source.disconnect();
        gain.disconnect();
        panner.disconnect();
      };
      source.start();
    },
    set: function (id, vol, pan, rate) {
      var voice = sampler.voices[id];
      if (!voice) return;
      var ctx = audioContext();
      if (typeof vol === 'number') voice.gain.gain.setTargetAtTime(vol, ctx.currentTime, 0.005);
      if (typeof pan === 'number') voice.panner.pan.setTargetAtTime(pan, ctx.currentTime, 0.005);
      if (typeof rate === 'number') voice.source.playbackRate.value = rate;
    },
    stop: function (id) {
      var voice = forgetVoice(id);
      if (voice) {
        audioContext();
        fadeOut(voice);
      }
    },
    stopAll: function () {
      Object.keys(sampler.voices).forEach(function (id) { window.__mireloSampler.stop(id); });
    },
    master: function (v) {
      sampler.masterValue = v;
      var ctx = audioContext();
      sampler.master.gain.setTargetAtTime(v, ctx.currentTime, 0.005);
    },
    unload: function (name) {
      delete sampler.buffers[name];
      Object.keys(sampler.voices).forEach(function (id) {
        if (sampler.voices[id].name === name) cut(forgetVoice(id));
      });
    }
  };

  // ---- capabilities ---------------------------------------------------------

  var FIXED_PATHS = {
    fetch: {calls: ['fetch'], events: []},
    proxyURL: {calls: ['media.proxy'], events: []}
  };

  function collectFunctions(object, prefix, out) {
    Object.keys(object).forEach(function (key) {
      var descriptor = Object.getOwnPropertyDescriptor(object, key);
      if (!descriptor || !('value' in descriptor)) return;  // getters answer in the page
      var value = descriptor.value;
      var path = prefix + key;
      if (typeof value === 'function') {
        out[path] = value;
      } else if (isPlainObject(value)) {
        collectFunctions(value, path + '.', out);
      }
    });
    return out;
  }

  function literalNames(source, pattern) {
    var names = [];
    var match;
    pattern.lastIndex = 0;
    while ((match = pattern.exec(source)) !== null) {
      if (names.indexOf(match[2]) < 0) names.push(match[2]);
    }
    return names;
  }

  function buildCapabilityTable() {
    var functions = collectFunctions(mirelo, '', {});
    var direct = Object.create(null);
    Object.keys(functions).forEach(function (path) {
      var source = Function.prototype.toString.call(functions[path]);
      direct[path] = {
        calls: literalNames(source, /\bcall\(\s*(['"])([^'"]+)\1/g),
        events: literalNames(source, /\bapi\.on\(\s*(['"])([^'"]+)\1/g),
        // group 1 is empty so that the name sits in group 2 as for the others
        uses: literalNames(source, /\bmirelo\.()([A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)*)\s*\(/g).filter(function (used) {
          return used.indexOf('api.') !== 0 && used !== path;
        })
      };
    });
    var table = Object.create(null);
    function resolve(path, seen) {
      var entry = {calls: [], events: []};
      var own = direct[path];
      if (!own || seen.indexOf(path) >= 0) return entry;
      seen = seen.concat([path]);
      function add(list, names) {
        names.forEach(function (name) { if (list.indexOf(name) < 0) list.push(name); });
      }
      add(entry.calls, own.calls);
      add(entry.events, own.events);
      own.uses.forEach(function (used) {
        var sub = resolve(used, seen);
        add(entry.calls, sub.calls);
        add(entry.events, sub.events);
      });
      return entry;
    }
    Object.keys(direct).forEach(function (path) {
      table[path] = FIXED_PATHS[path] || resolve(path, []);
    });
    return table;
  }

  var capabilityTable = buildCapabilityTable();
  var verdicts = null;

  function distinctNames(field) {
    var names = [];
    Object.keys(capabilityTable).forEach(function (path) {
      capabilityTable[path][field].forEach(function (name) {
        if (names.indexOf(name) < 0) names.push(name);
      });
    });
    return names;
  }

  function namesOf(path) {
    var entry = capabilityTable[path];
    return entry.calls.concat(entry.events);
  }

  function works(path) {
    if (!verdicts || !capabilityTable[path]) return false;
    return namesOf(path).every(function (name) { return verdicts[name] === true; });
  }

  function workingPaths() {
    return Object.keys(capabilityTable).filter(works).sort();
  }

  function bare(path) {
    path = String(path);
    return path.indexOf('mirelo.') === 0 ? path.slice('mirelo.'.length) : path;
  }

  function pathsUnder(namespace) {
    var prefix = namespace + '.';
    return Object.keys(capabilityTable).filter(function (path) { return path.indexOf(prefix) === 0; }).sort();
  }

  function verdictOf(path) {
    if (!capabilityTable[path]) return {ok: false, why: 'unknown'};
    if (!verdicts) return {ok: false, why: 'pending'};
    var failing = namesOf(path).filter(function (name) { return verdicts[name] !== true; }).map(function (name) {
      return verdicts[name];
    });
    if (failing.length === 0) return {ok: true};
    var gated = failing.filter(function (verdict) { return !verdict || verdict.why === 'gate'; });
    if (gated.length > 0) {
      var needs = [];
      gated.forEach(function (verdict) {
        [].concat(verdict && verdict.needs !== undefined ? verdict.needs : []).forEach(function (need) {
          if (needs.indexOf(need) < 0) needs.push(need);
        });
      });
      return {ok: false, why: 'gate', needs: needs};
    }
    var first = failing[0];
    var answer = {ok: false, why: first.why};
    if (first.feature !== undefined) answer.feature = first.feature;
    return answer;
  }

  function fetchCapabilities() {
    return call('client.capabilities', {calls: distinctNames('calls'), events: distinctNames('events')})
        .then(function (answer) {
          if (!answer || typeof answer !== 'object') return;
          var before = workingPaths();
          verdicts = answer;
          var after = workingPaths();
          var added = after.filter(function (path) { return before.indexOf(path) < 0; });
          var removed = before.filter(function (path) { return after.indexOf(path) < 0; });
          if (added.length > 0 || removed.length > 0) {
            window.__emit({event: 'capabilities-change', data: {added: added, removed: removed}});
          }
        }, function () {
          // keep what was known: a failed fetch proves nothing about any path
        });
  }

  var firstFetch = fetchCapabilities();

  mirelo.capabilities = {
    ready: new Promise(function (resolve) {
      firstFetch.then(function () { resolve(); });
      setTimeout(resolve, 3000);
    }),
    can: function (path) {
      path = bare(path);
      if (/\.\*$/.test(path)) return pathsUnder(path.slice(0, -2)).some(works);
      return works(path);
    },
    get: function (path) {
      path = bare(path);
      if (/\.\*$/.test(path)) {
        var namespace = path.slice(0, -2);
        var under = pathsUnder(namespace);
        var working = under.filter(works);
        if (working.length > 0) return verdictOf(working[0]);
        if (under.length > 0) return verdictOf(under[0]);
        return verdictOf(namespace);
      }
      return verdictOf(path);
    },
    list: function () { return workingPaths(); },
    refresh: function () {
      return fetchCapabilities().then(function () { return workingPaths(); });
    },
    onChange: function (fn) { return api.on('capabilities-change', fn); }
  };

  window.mirelo = mirelo;

  // ---- window chrome from the page --------------------------------------------

  // contenteditable="false" marks an island that is not editable, but it does
  // not make a control, or an island inside an editor, a place to drag from.
  var NO_DRAG = 'button, a, input, textarea, select, [data-mirelo-nodrag], ' +
      '[contenteditable]:not([contenteditable="false"])';

  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0) return;
    var target = event.target;
    if (target && target.nodeType !== 1) target = target.parentElement;
    if (!target || !target.closest || !target.closest('[data-mirelo-drag]')) return;
    if (target.closest(NO_DRAG) || target.isContentEditable) return;
    quiet(event.detail === 2 ? call('win.zoom') : call('win.startDrag'));
  });

  var GRIPS = [
    {edge: 'nw', cursor: 'nwse-resize', css: 'top:0;left:0;width:5px;height:5px'},
    {edge: 'ne', cursor: 'nesw-resize', css: 'top:0;right:0;width:5px;height:5px'},
    {edge: 'sw', cursor: 'nesw-resize', css: 'bottom:0;left:0;width:5px;height:5px'},
    {edge: 'se', cursor: 'nwse-resize', css: 'bottom:0;right:0;width:5px;height:5px'},
    {edge: 'n', cursor: 'ns-resize', css: 'top:0;left:5px;right:5px;height:5px'},
    {edge: 's', cursor: 'ns-resize', css: 'bottom:0;left:5px;right:5px;height:5px'},
    {edge: 'w', cursor: 'ew-resize', css: 'left:0;top:5px;bottom:5px;width:5px'},
    {edge: 'e', cursor: 'ew-resize', css: 'right:0;top:5px;bottom:5px;width:5px'}
  ];
  var gripsMounted = false;

  function noResize() {
    var html = document.documentElement;
    return (html && html.hasAttribute('data-mirelo-noresize')) ||
        (document.body && document.body.hasAttribute('data-mirelo-noresize'));
  }

  function mountGrips() {
    if (gripsMounted || noResize() || document.getElementById('__mireloGrips')) return;
    gripsMounted = true;
    var box = document.createElement('div');
    box.id = '__mireloGrips';
    box.style.cssText = 'position:fixed;top:0;left:0;right:0;bottom:0;z-index:2147483647;pointer-events:none';
    GRIPS.forEach(function (grip) {
      var strip = document.createElement('div');
      strip.setAttribute('data-edge', grip.edge);
      strip.style.cssText = 'position:absolute;pointer-events:auto;cursor:' + grip.cursor + ';' + grip.css;
      strip.addEventListener('mousedown', function (event) {
        if (event.button !== 0) return;
        event.preventDefault();
        event.stopPropagation();
        quiet(call('win.startResize', {edge: grip.edge}));
      });
      box.appendChild(strip);
    });
    document.body.appendChild(box);
  }

  if (typeof window.__MIRELO_FRAMELESS === 'boolean') {
    call('win.getState').then(function (state) {
      if (!state || !state.chrome || state.chrome.frame !== false || state.resizable === false) return;
      if (document.body) {
        mountGrips();
      } else {
        document.addEventListener('DOMContentLoaded', mountGrips);
      }
    }, function () {});
  }

  // The backend takes the main window's hello for "the page is (re)loaded".
  quiet(call('client.hello'));
})();
