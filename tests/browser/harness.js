// Runs every registered case in a fresh frame (frame.html), so that each one
// meets the page scripts as a newly loaded document does, and writes one
// result line per case plus a summary for run.sh to read.
(function () {
  'use strict';

  var files = [];      // {name, cases}
  var current = null;  // the case whose frame is loading
  var scriptTexts = {};

  // Deep equality for JSON-like values, with the difference described.
  function difference(actual, expected, where) {
    if (actual === expected) return null;
    if (typeof actual === 'number' && typeof expected === 'number' && isNaN(actual) && isNaN(expected)) return null;
    if (actual === null || expected === null || typeof actual !== 'object' || typeof expected !== 'object') {
      return where + ': got ' + show(actual) + ', want ' + show(expected);
    }
    if (Array.isArray(actual) !== Array.isArray(expected)) return where + ': got ' + show(actual) + ', want ' + show(expected);
    var keys = Object.keys(expected);
    Object.keys(actual).forEach(function (k) { if (keys.indexOf(k) < 0) keys.push(k); });
    for (var i = 0; i < keys.length; i++) {
      var k = keys[i];
      if (!(k in expected)) return where + '.' + k + ': unexpected ' + show(actual[k]);
      if (!(k in actual)) return where + '.' + k + ': missing, want ' + show(expected[k]);
      var d = difference(actual[k], expected[k], where + '.' + k);
      if (d) return d;
    }
    return null;
  }

  function show(value) {
    if (value === undefined) return 'undefined';
    try {
      return JSON.stringify(value);
    } catch (e) {
      return String(value);
    }
  }

  function Checker() {
    this.count = 0;
  }
  Checker.prototype.eq = function (actual, expected, label) {
    this.count++;
    var d = difference(actual, expected, label || 'value');
    if (d) throw new Error(d);
  };
  Checker.prototype.ok = function (condition, label) {
    this.count++;
    if (!condition) throw new Error(label + ': not true');
  };
  // Awaits a promise that must reject; returns the rejection reason.
  Checker.prototype.rejects = function (promise, label) {
    var self = this;
    return Promise.resolve(promise).then(function (value) {
      self.count++;
      throw new Error(label + ': resolved with ' + show(value) + ' instead of rejecting');
    }, function (reason) {
      self.count++;
      return reason;
    });
  };
  Checker.prototype.throws = function (fn, label) {
    this.count++;
    try {
      fn();
    } catch (e) {
      return e;
    }
    throw new Error(label + ': did not throw');
  };

  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  function withTimeout(promise, ms, what) {
    return new Promise(function (resolve, reject) {
      var timer = setTimeout(function () { reject(new Error(what + ' (after ' + ms + ' ms)')); }, ms);
      Promise.resolve(promise).then(function (v) { clearTimeout(timer); resolve(v); },
          function (e) { clearTimeout(timer); reject(e); });
    });
  }

  function loadFrame(c) {
    current = c;
    var frame = document.createElement('iframe');
    var loaded = new Promise(function (resolve) { frame.onload = resolve; });
    frame.src = 'frame.html?case=' + encodeURIComponent(c.name);
    document.body.appendChild(frame);
    return withTimeout(loaded, 20000, 'frame did not load').then(function () {
      var w = frame.contentWindow;
      if (!w.__fakeHost || !w.__fakeHost.began) throw new Error('the frame did not set up its fake host');
      return {frame: frame, w: w};
    });
  }

  function runCase(c) {
    var t = new Checker();
    var frame = null;
    return loadFrame(c).then(function (loaded) {
      frame = loaded.frame;
      var w = loaded.w;
      var host = w.__fakeHost;
      if (host.loadErrors.length) throw new Error('script failed to load: ' + host.loadErrors.join(', '));
      return withTimeout(Promise.resolve().then(function () { return c.run(w, host, t); }),
          c.timeout || 20000, 'case did not finish').then(function () {
        // Let stray timers and microtasks report their errors too.
        return sleep(20);
      }).then(function () {
        if (!c.allowErrors && host.errors.length) {
          throw new Error('uncaught error in the page: ' + host.errors.join(' | '));
        }
        if (t.count === 0) throw new Error('the case checked nothing');
      });
    }).then(function () {
      return {ok: true};
    }, function (e) {
      return {ok: false, why: (e && e.message) || String(e)};
    }).then(function (result) {
      if (frame) frame.remove();
      return result;
    });
  }

  function fetchText(path) {
    return fetch(path).then(function (response) {
      if (!response.ok) throw new Error(path + ': HTTP ' + response.status);
      return response.text();
    });
  }

  // Waits in real time until promise settles: while the wait request is
  // open, virtual time stands still, so timers cannot overtake work done on
  // other threads.
  function untilSettled(promise, what) {
    var done = false;
    Promise.resolve(promise).then(function () { done = true; }, function () { done = true; });
    var tries = 0;
    function poll() {
      if (done) return promise;
      if (++tries > 200) return Promise.reject(new Error(what + ' did not settle in real time'));
      return fetch('/__wait?ms=10').then(poll);
    }
    // Answers from the fake bridge settle on a zero timer at the latest.
    return sleep(0).then(poll);
  }

  window.__harness = {
    sleep: sleep,
    untilSettled: untilSettled,
    show: show,
    add: function (name, cases) {
      files.push({name: name, cases: cases});
    },
    // Called by frame.html before any page script runs.
    frameConfig: function () {
      return current;
    },
    scriptText: function (path) {
      return scriptTexts[path];
    },
    start: function () {
      var results = document.getElementById('results');
      var passed = 0;
      var failed = 0;
      var all = [];
      files.forEach(function (file) {
        file.cases.forEach(function (c) { all.push({file: file.name, c: c}); });
      });
      var names = {};
      all.forEach(function (entry) {
        var key = entry.file + ': ' + entry.c.name;
        if (names[key]) entry.duplicate = true;
        names[key] = true;
      });
      function write(line) {
        var li = document.createElement('li');
        li.className = 'result';
        li.textContent = line;
        results.appendChild(li);
      }
      var chain = Promise.all(['/wire/secondary_prelude.js'].map(function (path) {
        return fetchText(path).then(function (text) { scriptTexts[path] = text; }, function () {});
      }));
      all.forEach(function (entry) {
        chain = chain.then(function () {
          return runCase(entry.c);
        }).then(function (result) {
          var label = entry.file + ': ' + entry.c.name;
          if (entry.duplicate) result = {ok: false, why: 'duplicate case name'};
          if (result.ok) {
            passed++;
            write('PASS ' + label);
          } else {
            failed++;
            write('FAIL ' + label + ': ' + result.why);
          }
        });
      });
      chain.then(function () {
        var summary = document.createElement('div');
        summary.id = 'summary';
        summary.setAttribute('data-passed', String(passed));
        summary.setAttribute('data-failed', String(failed));
        summary.setAttribute('data-registered', String(all.length));
        summary.setAttribute('data-files', files.map(function (f) { return f.name + ':' + f.cases.length; }).join(','));
        document.body.appendChild(summary);
      });
    }
  };
})();
