(function () {
  'use strict';
  __harness.add('client_shim', [{name: 'placeholder loads', run: function (w, host, t) { t.eq(typeof w.mirelo, 'object', 'mirelo'); }}]);
})();
