// window.__webview__: bound functions post {id, method, params} and settle
// through onReply.
(function () {
  'use strict';
  var sleep = __harness.sleep;
  var POST_FUNCTION = 'function(message) {\n  return window.__mireloPost(message);\n}';

  function config(extra) {
    return Object.assign({mode: 'bind', manual: true}, extra);
  }

  // Counts how often the settle functions of each promise are called, which
  // is what a repeated reply would do to a call that is still remembered.
  function countSettlements(w) {
    var Native = w.Promise;
    var made = [];
    function Counting(executor) {
      var record = {settles: 0};
      made.push(record);
      return new Native(function (resolve, reject) {
        executor(function (v) { record.settles++; resolve(v); }, function (v) { record.settles++; reject(v); });
      });
    }
    Counting.prototype = Native.prototype;
    Counting.resolve = Native.resolve.bind(Native);
    Counting.reject = Native.reject.bind(Native);
    Counting.all = Native.all.bind(Native);
    w.Promise = Counting;
    w.__promisesMade = made;
  }

  function lastId(host) {
    return JSON.parse(host.posted[host.posted.length - 1]).id;
  }

  var cases = [];

  cases.push(config({
    name: 'contains the post function text',
    run: function (w, host, t) {
      return fetch('/native/include/webview/bind_library.js').then(function (r) { return r.text(); }).then(function (text) {
        t.ok(text.indexOf(POST_FUNCTION) >= 0, 'post function text present');
        t.eq(w.__webview__.post.toString(), POST_FUNCTION, 'post is that function');
      });
    }
  }));

  cases.push(config({
    name: 'call posts id, method and params with a fresh 32-digit hex id',
    run: function (w, host, t) {
      w.__webview__.call('add', 1, 'two', {three: [3]});
      w.__webview__.call('add');
      t.eq(host.posted.length, 2, 'messages posted');
      var pattern = /^\{"id":"([0-9a-f]{32})","method":"add","params":\[1,"two",\{"three":\[3\]\}\]\}$/;
      var m = pattern.exec(host.posted[0]);
      t.ok(m, 'first message shape: ' + host.posted[0]);
      var n = /^\{"id":"([0-9a-f]{32})","method":"add","params":\[\]\}$/.exec(host.posted[1]);
      t.ok(n, 'second message shape: ' + host.posted[1]);
      t.ok(m[1] !== n[1], 'ids differ');
    }
  }));

  cases.push(config({
    name: 'onReply settles by status and parses the result',
    run: function (w, host, t) {
      var rows = [
        {status: 0, result: '{"a":[1,2]}', resolved: true, value: {a: [1, 2]}},
        {status: 1, result: '"no such method"', resolved: false, value: 'no such method'},
        {status: 0, result: undefined, resolved: true, value: undefined},
        {status: 2, result: 'null', resolved: false, value: null},
        {status: 0, result: 'not json', resolved: false, value: 'Error: Failed to parse binding result as JSON'},
        {status: 1, result: '{', resolved: false, value: 'Error: Failed to parse binding result as JSON'}
      ];
      var outcomes = rows.map(function (row) {
        var p = w.__webview__.call('m');
        var id = lastId(host);
        w.__webview__.onReply(id, row.status, row.result);
        return p.then(function (v) { return {resolved: true, value: v}; }, function (v) {
          return {resolved: false, value: v instanceof w.Error ? v.name + ': ' + v.message : v};
        });
      });
      return Promise.all(outcomes).then(function (got) {
        got.forEach(function (outcome, i) {
          t.eq(outcome, {resolved: rows[i].resolved, value: rows[i].value}, 'row ' + i);
        });
      });
    }
  }));

  cases.push(config({
    name: 'a second reply for the same id finds nothing',
    setup: countSettlements,
    run: function (w, host, t) {
      var settled = [];
      var made = w.__promisesMade.length;
      w.__webview__.call('m').then(function (v) { settled.push(v); }, function (v) { settled.push('rejected ' + v); });
      t.eq(w.__promisesMade.length, made + 1, 'call made one promise');
      var record = w.__promisesMade[made];
      var id = lastId(host);
      w.__webview__.onReply(id, 0, '1');
      w.__webview__.onReply(id, 1, '2');
      w.__webview__.onReply(id, 0, 'not json');
      w.__webview__.onReply('0123456789abcdef0123456789abcdef', 0, '3');
      return sleep(10).then(function () {
        t.eq(settled, [1], 'page saw one settlement');
        t.eq(record.settles, 1, 'settle functions called');
      });
    }
  }));

  cases.push(config({
    name: 'onBind defines a forwarding function; an existing property throws the exact text',
    setup: function (w) { w.existing = 1; },
    run: function (w, host, t) {
      var e = t.throws(function () { w.__webview__.onBind('existing'); }, 'onBind existing');
      t.ok(e instanceof w.Error, 'an Error');
      t.eq(e.message, 'Property "existing" already exists', 'message');
      t.eq(w.existing, 1, 'the property is untouched');
      w.__webview__.onBind('greet');
      t.eq(typeof w.greet, 'function', 'bound function');
      var again = t.throws(function () { w.__webview__.onBind('greet'); }, 'second onBind');
      t.eq(again.message, 'Property "greet" already exists', 'second message');
      t.ok(w.greet('a', 2) instanceof w.Promise, 'bound function returns a promise');
      var message = JSON.parse(host.posted[0]);
      t.eq([message.method, message.params], ['greet', ['a', 2]], 'forwarded call');
    }
  }));

  cases.push(config({
    name: 'onUnbind removes a bound name and throws for a missing one',
    run: function (w, host, t) {
      var e = t.throws(function () { w.__webview__.onUnbind('nothing'); }, 'onUnbind missing');
      t.eq(e.message, 'Property "nothing" does not exist', 'message');
      w.__webview__.onBind('tmp');
      w.__webview__.onUnbind('tmp');
      t.ok(!Object.prototype.hasOwnProperty.call(w, 'tmp'), 'property removed');
    }
  }));

  __harness.add('bind_library', cases);
})();
