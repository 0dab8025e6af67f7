// The drop script against a stubbed chrome.webview: what it posts for a drop,
// and that the page still sees every drag event.
(function () {
  'use strict';

  // The channel records every post with additional objects, and whether it
  // was called on the channel itself.
  function stubChannel(withAdditionalObjects) {
    return function (w, host) {
      var channel = {postMessage: function (m) { host.posted.push({plain: m}); }};
      if (withAdditionalObjects) {
        channel.postMessageWithAdditionalObjects = function (message, objects) {
          host.posted.push({
            bound: this === channel,
            message: message,
            files: Array.prototype.map.call(objects, function (f) { return f.name; }),
            isFileList: objects instanceof w.FileList
          });
        };
      }
      w.chrome = {webview: channel};
    };
  }

  function config(name, withAdditionalObjects, run) {
    return {name: name, noShim: true, scripts: ['/events/drop_script.js'], setup: stubChannel(withAdditionalObjects),
            run: run};
  }

  // Dispatches a drag event of type on the page's content, carrying the
  // given file names and plain text; returns the event.
  function drag(w, type, fileNames, text) {
    var data = new w.DataTransfer();
    (fileNames || []).forEach(function (name) { data.items.add(new w.File(['x'], name)); });
    if (text) data.setData('text/plain', text);
    var event = new w.DragEvent(type, {dataTransfer: data, bubbles: true, cancelable: true});
    w.document.getElementById('content').dispatchEvent(event);
    return event;
  }

  var cases = [];

  cases.push(config('a drop of two files posts mirelo-drop once with the files in drop order', true,
      function (w, host, t) {
        var seen = [];
        w.addEventListener('drop', function (e) { seen.push(e.dataTransfer.files.length); });
        var event = drag(w, 'drop', ['b.txt', 'caf\u00e9.png']);
        t.eq(host.posted, [{bound: true, message: 'mirelo-drop', files: ['b.txt', 'caf\u00e9.png'], isFileList: true}],
            'posted');
        t.ok(event.defaultPrevented, 'the drop is taken from the browser');
        t.eq(seen, [2], 'the page sees the drop too');
      }));

  cases.push(config('dragover is accepted and still reaches the page', true, function (w, host, t) {
    var seen = 0;
    w.document.getElementById('content').addEventListener('dragover', function () { seen++; });
    var event = drag(w, 'dragover', ['a.txt']);
    t.ok(event.defaultPrevented, 'dragover prevented');
    t.eq(seen, 1, 'page listener calls');
    t.eq(host.posted, [], 'dragover posts nothing');
  }));

  [{name: 'a drop of text without files posts nothing', files: [], text: 'hello'},
   {name: 'a drop with no data posts nothing', files: [], text: ''}].forEach(function (row) {
    cases.push(config(row.name, true, function (w, host, t) {
      var event = drag(w, 'drop', row.files, row.text);
      t.eq(host.posted, [], 'posted');
      t.ok(event.defaultPrevented, 'still prevented');
    }));
  });

  cases.push(config('without postMessageWithAdditionalObjects a drop only stays in the page', false,
      function (w, host, t) {
        var event = drag(w, 'drop', ['a.txt']);
        t.eq(host.posted, [], 'nothing posted, not even as a plain message');
        t.ok(event.defaultPrevented, 'the browser still does not open the file');
      }));

  __harness.add('drop_script', cases);
})();
