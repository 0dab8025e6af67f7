// Lets the page accept files dropped from the desktop and hands the dropped
// File objects to the launcher, which reads their paths. The page's own
// listeners still see every dragover and drop event.
(function() {
'use strict';
var channel = window.chrome && window.chrome.webview;
var post = channel && typeof channel.postMessageWithAdditionalObjects === 'function' ?
    channel.postMessageWithAdditionalObjects.bind(channel) :
    null;
window.addEventListener('dragover', function(event) {
  event.preventDefault();
});
window.addEventListener('drop', function(event) {
  event.preventDefault();
  var files = event.dataTransfer && event.dataTransfer.files;
  if (post && files && files.length > 0) post('mirelo-drop', files);
});
})();
