// The secondary-window prelude, assembled as the window host assembles it
// (the function text followed by "('<id>', <frameless>);").
(function () {
  'use strict';
  var sleep = __harness.sleep;
  var bare = {mode: 'secondary', noShim: true, manual: true};

  function config(extra) {
    return Object.assign({}, bare, extra);
  }

  var cases = [];

  [{windowId: 'side', frameless: true}, {windowId: 'tool-2', frameless: false}].forEach(function (row) {
    cases.push(Object.assign(config(row), {
      name: 'sets the window id ' + row.windowId + ' and frameless ' + row.frameless,
      run: function (w, host, t) {
        t.eq(w.__MIRELO_WIN, row.windowId, '__MIRELO_WIN');
        t.eq(w.__MIRELO_FRAMELESS, row.frameless, '__MIRELO_FRAMELESS');
        t.eq(w.__mireloShim, true, '__mireloShim');
      }
    }));
  });

  cases.push(config({
    name: 'numbers calls from 1 and posts seq:payload',
    run: function (w, host, t) {
      var a = w.__invoke('{"method":"x"}');
      w.__invoke('second');
      t.ok(a instanceof w.Promise, '__invoke returns a promise');
      t.eq(host.posted, ['1:{"method":"x"}', '2:second'], 'posted messages');
    }
  }));

  cases.push(config({
    name: '__mireloResolve settles by seq, invalid JSON gives null',
    run: function (w, host, t) {
      var rows = [
        {ok: true, json: '{"a":1}', resolved: true, value: {a: 1}},
        {ok: false, json: '"denied"', resolved: false, value: 'denied'},
        {ok: true, json: 'not json', resolved: true, value: null},
        {ok: false, json: '{', resolved: false, value: null},
        {ok: true, json: '', resolved: true, value: null}
      ];
      var outcomes = rows.map(function () {
        return w.__invoke('p').then(function (v) { return {resolved: true, value: v}; },
            function (v) { return {resolved: false, value: v}; });
      });
      // Answered in reverse order: the seq, not the order, picks the call.
      for (var i = rows.length - 1; i >= 0; i--) w.__mireloResolve(i + 1, rows[i].ok, rows[i].json);
      return Promise.all(outcomes).then(function (got) {
        got.forEach(function (outcome, i) {
          t.eq(outcome, {resolved: rows[i].resolved, value: rows[i].value}, 'row ' + i + ' (' + rows[i].json + ')');
        });
      });
    }
  }));

  cases.push(config({
    name: 'a second answer for a seq and an unknown seq are ignored',
    run: function (w, host, t) {
      var settled = [];
      w.__invoke('p').then(function (v) { settled.push(['ok', v]); }, function (v) { settled.push(['err', v]); });
      w.__mireloResolve(1, true, '1');
      w.__mireloResolve(1, false, '2');
      w.__mireloResolve(99, true, '3');
      var second = w.__invoke('q');
      return sleep(10).then(function () {
        t.eq(settled, [['ok', 1]], 'settlements of call 1');
        t.eq(host.posted[1], '2:q', 'the next call keeps counting');
        w.__mireloResolve(2, true, '"two"');
        return second;
      }).then(function (v) {
        t.eq(v, 'two', 'call 2');
      });
    }
  }));

  cases.push(config({
    name: 'runs once per document and keeps the postMessage it found',
    run: function (w, host, t) {
      var first = w.__invoke;
      var replaced = [];
      w.chrome.webview = {postMessage: function (m) { replaced.push(m); }};
      w.eval(__harness.scriptText('/wire/secondary_prelude.js') + "('other', false);");
      t.eq(w.__MIRELO_WIN, 'side', 'window id after a second run');
      t.ok(w.__invoke === first, 'the second run leaves __invoke alone');
      w.__invoke('x');
      t.eq(host.posted, ['1:x'], 'posted through the original channel');
      t.eq(replaced, [], 'nothing reached the replacement');
    }
  }));

  __harness.add('prelude', cases);
})();
