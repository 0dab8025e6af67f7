// The client shim over a fake bridge: wire methods and params, events,
// before-quit, fetch, files, dialogs, requirements, capabilities, sampler,
// page audio chain, drag regions and resize grips.
(function () {
  'use strict';
  var sleep = __harness.sleep;
  var show = __harness.show;
  var cases = [];

  // Page calls other than the two every document makes at load.
  function pageCalls(host) {
    return host.calls.filter(function (c) { return c.method !== 'client.hello' && c.method !== 'client.capabilities'; });
  }

  function settle(promise) {
    return Promise.resolve(promise).then(function (v) { return {resolved: true, value: v}; },
        function (e) { return {resolved: false, value: e}; });
  }

  // Runs a table of [code evaluated in the page, expected calls, optional
  // expected result] and reports every row that differs, not just the first.
  function runWireTable(w, host, t, rows) {
    var problems = [];
    var chain = Promise.resolve();
    rows.forEach(function (row) {
      chain = chain.then(function () {
        host.clear();
        host.answers = Object.assign({}, row.answers || {});
        var result;
        try {
          result = w.eval(row.code);
        } catch (e) {
          problems.push(row.code + ' threw ' + e.message);
          return undefined;
        }
        // Blob bodies are read on another thread: wait in real time.
        return settle(__harness.untilSettled(result, row.code)).then(function (outcome) {
          return sleep(0).then(function () {
            var want = Array.isArray(row.calls) ? row.calls : [row.calls];
            var got = pageCalls(host);
            if (show(got) !== show(want)) problems.push(row.code + ': sent ' + show(got) + ', want ' + show(want));
            if (!outcome.resolved) problems.push(row.code + ': rejected with ' + show(outcome.value && outcome.value.message));
            if ('result' in row && show(outcome.value) !== show(row.result)) {
              problems.push(row.code + ': gave ' + show(outcome.value) + ', want ' + show(row.result));
            }
          });
        });
      });
    });
    return chain.then(function () { t.eq(problems, [], 'rows that differ'); });
  }

  function m(method, params) {
    return params === undefined ? {method: method} : {method: method, params: params};
  }

  var WIRE_ROWS = [
    // top level
    {code: "mirelo.api.call('custom.method', {a: [1]})", calls: m('custom.method', {a: [1]})},
    {code: "mirelo.api.call('custom.bare')", calls: m('custom.bare')},
    {code: "mirelo.log('hi')", calls: m('log', {message: 'hi'})},
    {code: 'mirelo.quit()', calls: m('quit', {})},
    {code: 'mirelo.quit({ask: 1})', calls: m('quit', {ask: true})},
    {code: 'mirelo.quit({ask: false})', calls: m('quit', {})},
    {code: "mirelo.embedURL('https://a.test/v')", calls: m('embed.url', {url: 'https://a.test/v'})},
    {code: "mirelo.notify('T', 'B', {silent: true})", calls: m('notify', {title: 'T', body: 'B', silent: true})},
    // system
    {code: 'mirelo.system.info()', calls: m('system.info')},
    {code: 'mirelo.system.architecture()', calls: m('system.info'), answers: {'system.info': {arch: 'x64'}}, result: 'x64'},
    {code: 'mirelo.system.capabilities()', calls: m('system.capabilities')},
    {code: 'mirelo.system.locale()', calls: m('system.locale')},
    {code: 'mirelo.system.battery()', calls: m('system.battery')},
    {code: 'mirelo.system.wifi()', calls: m('system.wifi')},
    {code: 'mirelo.system.idleTime()', calls: m('system.idleTime')},
    {code: "mirelo.system.requirements(['tray'], {refresh: 1})", calls: m('system.requirements', {ids: ['tray'], refresh: true})},
    {code: 'mirelo.system.requirements()', calls: m('system.requirements', {ids: null, refresh: false})},
    {code: "mirelo.system.missing(['a', 'b'])", calls: m('system.requirements', {ids: ['a', 'b'], refresh: false}),
      answers: {'system.requirements': [{id: 'a', ok: true}, {id: 'b', ok: false}]}, result: [{id: 'b', ok: false}]},
    // win
    {code: "mirelo.win.open('w2', {url: 'b.html', width: 300})", calls: m('win.open', {id: 'w2', url: 'b.html', width: 300})},
    {code: "mirelo.win.open('w3')", calls: m('win.open', {id: 'w3'})},
    {code: "mirelo.win.close('w2')", calls: m('win.close', {id: 'w2'})},
    {code: 'mirelo.win.close()', calls: m('win.close', {})},
    {code: 'mirelo.win.windows()', calls: m('win.windows')},
    {code: "mirelo.win.setTitle('Title')", calls: m('win.setTitle', {title: 'Title'})},
    {code: "mirelo.win.setSize(800, 600, {units: 'pixels'})", calls: m('win.setSize', {width: 800, height: 600, units: 'pixels'})},
    {code: 'mirelo.win.setSize(1, 2)', calls: m('win.setSize', {width: 1, height: 2})},
    {code: 'mirelo.win.hide()', calls: m('win.hide', {})},
    {code: 'mirelo.win.hide({animate: false})', calls: m('win.hide', {animate: false})},
    {code: 'mirelo.win.show()', calls: m('win.show', {})},
    {code: 'mirelo.win.show({focus: true})', calls: m('win.show', {focus: true})},
    {code: 'mirelo.win.center()', calls: m('win.center')},
    {code: 'mirelo.win.minimize()', calls: m('win.minimize')},
    {code: 'mirelo.win.fullscreen(true)', calls: m('win.fullscreen', {enabled: true})},
    {code: 'mirelo.win.setAlwaysOnTop(true)', calls: m('win.setAlwaysOnTop', {enabled: true})},
    {code: 'mirelo.win.setResizable(false)', calls: m('win.setResizable', {enabled: false})},
    {code: 'mirelo.win.setMinSize(300, 200)', calls: m('win.setMinSize', {width: 300, height: 200})},
    {code: 'mirelo.win.setZoom(1.5)', calls: m('win.setZoom', {factor: 1.5})},
    {code: 'mirelo.win.setClickThrough(true)', calls: m('win.setClickThrough', {enabled: true})},
    {code: "mirelo.win.setLevel('floating')", calls: m('win.setLevel', {level: 'floating'})},
    {code: 'mirelo.win.setAllSpaces(true)', calls: m('win.setAllSpaces', {enabled: true})},
    {code: "mirelo.win.setPosition(10, 20, {screen: {id: 2, name: 'B'}, units: 'pixels'})",
      calls: m('win.setPosition', {x: 10, y: 20, screen: 2, units: 'pixels'})},
    {code: 'mirelo.win.setPosition(1, 2, {screen: 3})', calls: m('win.setPosition', {x: 1, y: 2, screen: 3})},
    {code: 'mirelo.win.setPosition(5, 6)', calls: m('win.setPosition', {x: 5, y: 6})},
    {code: 'mirelo.win.ensureOnScreen()', calls: m('win.ensureOnScreen')},
    {code: 'mirelo.win.restore()', calls: m('win.restore')},
    {code: 'mirelo.win.setFullscreen(true, {screen: {id: 1}})', calls: m('win.setFullscreen', {enabled: true, screen: 1})},
    {code: 'mirelo.win.setFullscreen(false)', calls: m('win.setFullscreen', {enabled: false})},
    {code: 'mirelo.win.getState()', calls: m('win.getState')},
    {code: 'mirelo.win.setHideOnClose(true)', calls: m('win.setHideOnClose', {enabled: true})},
    {code: "mirelo.win.setChrome({frame: false, backdrop: 'mica'})", calls: m('win.setChrome', {frame: false, backdrop: 'mica'})},
    {code: 'mirelo.win.startDrag()', calls: m('win.startDrag')},
    {code: "mirelo.win.startDrag({files: ['C:\\\\a.txt'], icon: 'i.png'})", calls: m('win.dragOut', {files: ['C:\\a.txt'], icon: 'i.png'})},
    {code: "mirelo.win.startResize('se')", calls: m('win.startResize', {edge: 'se'})},
    {code: "mirelo.win.dragOut(['/tmp/a'])", calls: m('win.dragOut', {files: ['/tmp/a']})},
    {code: 'mirelo.win.zoom()', calls: m('win.zoom')},
    {code: 'mirelo.win.print()', calls: m('win.print')},
    {code: "mirelo.win.printToPDF('C:\\\\out.pdf')", calls: m('win.printToPDF', {path: 'C:\\out.pdf'})},
    {code: "mirelo.win.find('needle')", calls: m('win.find', {term: 'needle', forward: true, matchCase: false})},
    {code: "mirelo.win.find('n', {forward: false, matchCase: 1})", calls: m('win.find', {term: 'n', forward: false, matchCase: true})},
    {code: "mirelo.win.find('n', {forward: 0})", calls: m('win.find', {term: 'n', forward: true, matchCase: false})},
    {code: 'mirelo.win.stopFind()', calls: m('win.stopFind')},
    {code: 'mirelo.win.share()', calls: m('win.share', {})},
    {code: "mirelo.win.share({text: 'x'})", calls: m('win.share', {text: 'x'})},
    {code: "mirelo.win.menu.set([{id: 'f', label: 'File'}])", calls: m('win.menu.set', {menu: [{id: 'f', label: 'File'}]})},
    {code: 'mirelo.win.menu.reset()', calls: m('win.menu.reset')},
    {code: "mirelo.win.menu.update('save', {enabled: false})", calls: m('win.menu.update', {id: 'save', enabled: false})},
    {code: 'mirelo.win.menu.get()', calls: m('win.menu.get')},
    // menu, store, hotkey
    {code: "mirelo.menu.set([{id: 'a'}])", calls: m('menu.set', {menu: [{id: 'a'}]})},
    {code: "mirelo.menu.update('a', {checked: true})", calls: m('menu.update', {id: 'a', checked: true})},
    {code: 'mirelo.menu.get()', calls: m('menu.get')},
    {code: "mirelo.menu.setContext([{id: 'c'}])", calls: m('menu.setContext', {menu: [{id: 'c'}]})},
    {code: "mirelo.store.get('k')", calls: m('store.get', {key: 'k'})},
    {code: "mirelo.store.set('k', {v: 1})", calls: m('store.set', {key: 'k', value: {v: 1}})},
    {code: "mirelo.store.delete('k')", calls: m('store.delete', {key: 'k'})},
    {code: 'mirelo.store.all()', calls: m('store.all')},
    {code: "mirelo.hotkey.register('h1', 'Ctrl+Shift+K')", calls: m('hotkey.register', {id: 'h1', combo: 'Ctrl+Shift+K'})},
    {code: "mirelo.hotkey.unregister('h1')", calls: m('hotkey.unregister', {id: 'h1'})},
    // audio
    {code: "mirelo.audio.filters([{type: 'lowpass', frequency: 500}])", calls: m('audio.filters', {filters: [{type: 'lowpass', frequency: 500}]})},
    {code: 'mirelo.audio.filters()', calls: m('audio.filters', {filters: []})},
    {code: 'mirelo.audio.filter(2, {gain: 3})', calls: m('audio.filterSet', {index: 2, filter: {gain: 3}})},
    {code: 'mirelo.audio.filter(0)', calls: m('audio.filterSet', {index: 0, filter: {}})},
    {code: 'mirelo.audio.balance(-0.5)', calls: m('audio.balance', {value: -0.5})},
    {code: 'mirelo.audio.clear()', calls: [m('audio.balance', {value: 0}), m('audio.filters', {filters: []})]},
    {code: "mirelo.audio.sampler.load('kick', 'C:\\\\s\\\\kick.wav')", calls: m('sampler.load', {name: 'kick', path: 'C:\\s\\kick.wav'})},
    {code: 'mirelo.audio.sampler.load(7, new Uint8Array([1, 2, 3]).buffer)', calls: m('sampler.load', {name: '7', bytesB64: 'AQID'})},
    {code: 'mirelo.audio.sampler.load("v", new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4))', calls: m('sampler.load', {name: 'v', bytesB64: 'AQID'})},
    {code: "mirelo.audio.sampler.load('b', new Blob([new Uint8Array([255, 0])]))", calls: m('sampler.load', {name: 'b', bytesB64: '/wA='})},
    {code: "mirelo.audio.sampler.play('kick', {vol: 0.5, loop: true})", calls: m('sampler.play', {name: 'kick', vol: 0.5, loop: true})},
    {code: "mirelo.audio.sampler.set(3, {pan: -1})", calls: m('sampler.set', {id: 3, pan: -1})},
    {code: 'mirelo.audio.sampler.stop(3)', calls: m('sampler.stop', {id: 3})},
    {code: 'mirelo.audio.sampler.stopAll()', calls: m('sampler.stopAll')},
    {code: 'mirelo.audio.sampler.master(0.25)', calls: m('sampler.master', {value: 0.25})},
    {code: "mirelo.audio.sampler.unload('kick')", calls: m('sampler.unload', {name: 'kick'})},
    {code: 'mirelo.audioTap.start({rate: 48000})', calls: m('audioTap.start', {opts: {rate: 48000}}),
      answers: {'audioTap.start': {ok: true}}, result: true},
    {code: 'mirelo.audioTap.stop()', calls: m('audioTap.stop')},
    // clipboard
    {code: "mirelo.clipboard.read('text')", calls: m('clip.read', {format: 'text'})},
    {code: "mirelo.clipboard.write({text: 'x', html: '<b>x</b>'})", calls: m('clip.write', {text: 'x', html: '<b>x</b>'})},
    {code: 'mirelo.clipboard.changeCount()', calls: m('clip.changeCount')},
    {code: 'mirelo.clipboard.watch(250)', calls: m('clip.watch', {intervalMs: 250})},
    {code: 'mirelo.clipboard.unwatch()', calls: m('clip.unwatch')},
    // macos
    {code: "mirelo.macos.applescript('beep')", calls: m('macos.applescript', {script: 'beep'})},
    {code: "mirelo.macos.quickLook('/a.png')", calls: m('macos.quickLook', {path: '/a.png'})},
    {code: "mirelo.macos.ocr('/a.png')", calls: m('macos.ocr', {path: '/a.png'})},
    {code: 'mirelo.macos.recorder.start()', calls: m('macos.recorder.start', {})},
    {code: 'mirelo.macos.recorder.start({fps: 30})', calls: m('macos.recorder.start', {fps: 30})},
    {code: 'mirelo.macos.recorder.stop()', calls: m('macos.recorder.stop')},
    {code: 'mirelo.macos.ai.availability()', calls: m('macos.ai.availability')},
    {code: "mirelo.macos.ai.generate('p', {instructions: 'be brief', temperature: 1})",
      calls: m('macos.ai.generate', {prompt: 'p', instructions: 'be brief'})},
    {code: 'mirelo.macos.selectedText()', calls: m('macos.selectedText')},
    {code: 'mirelo.macos.otherWindows()', calls: m('macos.otherWindows')},
    {code: 'mirelo.macos.moveWindow(42, {x: 1, y: 2, width: 3, height: 4})',
      calls: m('macos.moveWindow', {pid: 42, x: 1, y: 2, width: 3, height: 4})},
    // dialog
    {code: "mirelo.dialog.openFile({types: ['png'], title: 'ignored'})", calls: m('dialog.openFile', {types: ['png']})},
    {code: 'mirelo.dialog.openFiles()', calls: m('dialog.openFiles', {})},
    {code: 'mirelo.dialog.pickFolder()', calls: m('dialog.pickFolder')},
    {code: "mirelo.dialog.saveFile({types: ['txt'], name: 'a.txt'})", calls: m('dialog.saveFile', {types: ['txt'], name: 'a.txt'})},
    {code: "mirelo.dialog.alert('m')", calls: m('dialog.alert', {message: 'm'})},
    {code: "mirelo.dialog.alert('m', 'details')", calls: m('dialog.alert', {message: 'm', detail: 'details'})},
    {code: "mirelo.dialog.alert('m', {title: 't', detail: 'd'})", calls: m('dialog.alert', {message: 'm', title: 't', detail: 'd'})},
    {code: "mirelo.dialog.confirm('m', 'd')", calls: m('dialog.confirm', {message: 'm', detail: 'd'})},
    {code: "mirelo.dialog.confirm('m', null)", calls: m('dialog.confirm', {message: 'm'})},
    {code: "mirelo.dialog.prompt('m', {default: 'x'})", calls: m('dialog.prompt', {message: 'm', default: 'x'})},
    {code: "mirelo.dialog.prompt('m')", calls: m('dialog.prompt', {message: 'm'})},
    // theme, app
    {code: 'mirelo.theme.get()', calls: m('theme.get')},
    {code: 'mirelo.app.info()', calls: m('app.info')},
    {code: 'mirelo.app.update.check()', calls: m('update.check')},
    {code: 'mirelo.app.update.install()', calls: m('update.install')},
    {code: "mirelo.app.keystroke('Ctrl+C')", calls: m('app.keystroke', {combo: 'Ctrl+C'})},
    {code: 'mirelo.app.paste()', calls: m('app.paste')},
    {code: "mirelo.app.permissions.check('camera')", calls: m('perm.check', {name: 'camera'})},
    {code: "mirelo.app.permissions.request('camera')", calls: m('perm.request', {name: 'camera'})},
    {code: 'mirelo.app.mousePosition()', calls: m('app.mouse')},
    {code: 'mirelo.app.mouseTracking.start({intervalMs: 16})', calls: m('app.mouseTracking.start', {opts: {intervalMs: 16}}),
      answers: {'app.mouseTracking.start': {ok: true, extra: 1}}, result: {ok: true}},
    {code: 'mirelo.app.mouseTracking.stop()', calls: m('app.mouseTracking.stop')},
    {code: 'mirelo.app.screens()', calls: m('app.screens')},
    {code: 'mirelo.app.screenAt(100, 200)', calls: m('app.screenAt', {x: 100, y: 200})},
    {code: "mirelo.app.screenFor('main')", calls: m('app.screenFor', {id: 'main'})},
    {code: 'mirelo.app.foregroundScreen()', calls: m('app.foregroundScreen')},
    {code: 'mirelo.app.matchScreen({id: 1})', calls: m('app.matchScreen', {screen: {id: 1}})},
    {code: 'mirelo.app.paths()', calls: m('app.paths')},
    {code: "mirelo.app.setAsDefaultHandler('myapp')", calls: m('app.setAsDefaultHandler', {scheme: 'myapp'})},
    {code: "mirelo.app.shell.open('https://a.test')", calls: m('shell.open', {target: 'https://a.test'})},
    {code: "mirelo.app.shell.reveal('C:\\\\a')", calls: m('shell.reveal', {path: 'C:\\a'})},
    {code: "mirelo.app.shell.trash('C:\\\\a')", calls: m('shell.trash', {path: 'C:\\a'})},
    {code: 'mirelo.app.launchAtLogin.get()', calls: m('login.get')},
    {code: 'mirelo.app.launchAtLogin.set(true)', calls: m('login.set', {enabled: true})},
    {code: 'mirelo.app.badge(3)', calls: m('app.badge', {value: 3})},
    {code: 'mirelo.app.attention()', calls: m('app.attention', {})},
    {code: 'mirelo.app.attention({critical: true})', calls: m('app.attention', {critical: true})},
    {code: "mirelo.app.icon('icon.png')", calls: m('app.icon', {path: 'icon.png'})},
    {code: 'mirelo.app.progress(0.5)', calls: m('app.progress', {value: 0.5})},
    {code: "mirelo.app.presence('away')", calls: m('app.presence', {state: 'away'})},
    {code: "mirelo.app.power.preventSleep('render', {display: true})", calls: m('power.prevent', {reason: 'render', display: true})},
    {code: 'mirelo.app.power.allowSleep()', calls: m('power.allow')},
    {code: 'mirelo.app.frontmostApp()', calls: m('app.frontmost')},
    {code: "mirelo.app.spotlight([{id: 'x'}])", calls: m('app.spotlight', {items: [{id: 'x'}]})},
    {code: 'mirelo.app.beep()', calls: m('sound.play', {})},
    {code: "mirelo.app.playSound('Ping')", calls: m('sound.play', {target: 'Ping'})},
    {code: 'mirelo.app.captureScreen({screen: 1})', calls: m('app.captureScreen', {opts: {screen: 1}})},
    {code: 'mirelo.app.pickColor()', calls: m('app.pickColor')},
    {code: "mirelo.app.thumbnail('a.png', 64)", calls: m('app.thumbnail', {path: 'a.png', size: 64})},
    {code: "mirelo.app.secrets.get('k')", calls: m('secrets.get', {key: 'k'})},
    {code: "mirelo.app.secrets.set('k', 'v')", calls: m('secrets.set', {key: 'k', value: 'v'})},
    {code: "mirelo.app.secrets.delete('k')", calls: m('secrets.delete', {key: 'k'})},
    {code: "mirelo.app.authenticate('unlock')", calls: m('app.authenticate', {reason: 'unlock'})},
    {code: "mirelo.app.nowPlaying.set({title: 'Song'})", calls: m('nowplaying.set', {title: 'Song'})},
    {code: 'mirelo.app.nowPlaying.set()', calls: m('nowplaying.set', {})},
    {code: 'mirelo.app.nowPlaying.clear()', calls: m('nowplaying.clear')},
    {code: "mirelo.app.say('hello', {rate: 2})", calls: m('app.say', {text: 'hello', rate: 2})},
    {code: 'mirelo.app.stopSpeaking()', calls: m('app.stopSpeaking')},
    {code: 'mirelo.app.voices()', calls: m('app.voices')},
    // tray
    {code: "mirelo.tray.set({icon: 'i.png', tooltip: 't'})", calls: m('tray.set', {icon: 'i.png', tooltip: 't'})},
    {code: 'mirelo.tray.remove()', calls: m('tray.remove')},
    {code: 'mirelo.tray.position()', calls: m('tray.position')}
  ];

  // Subscriptions: [function path, event, data pushed, what the listener gets].
  var EVENT_ROWS = [
    ['win.onState', 'window-state', {maximized: true}, [{maximized: true}]],
    ['win.onDrop', 'drop', {paths: ['C:\\a'], x: 1}, [['C:\\a']]],
    ['menu.on', 'menu', {id: 'save'}, ['save']],
    ['menu.onContext', 'contextmenu', {id: 'copy'}, ['copy']],
    ['hotkey.on', 'hotkey', {id: 'h1'}, ['h1']],
    ['audioTap.on', 'audio-tap', {b64: 'AA=='}, [{b64: 'AA=='}]],
    ['theme.on', 'theme', {dark: true}, [true]],
    ['app.onOpenUrl', 'open-url', {url: 'myapp://x'}, ['myapp://x']],
    ['app.onOpenFiles', 'open-files', {paths: ['/a', '/b']}, [['/a', '/b']]],
    ['app.onNotificationClick', 'notification-click', {id: 'n1'}, ['n1']],
    ['app.onNotificationAction', 'notification-action', {id: 'n1', action: 'ok'}, [{id: 'n1', action: 'ok'}]],
    ['app.onScreensChanged', 'screens-changed', {count: 2}, [{count: 2}]],
    ['app.onMediaKey', 'media-key', {key: 'play'}, [{key: 'play'}]],
    ['tray.on', 'tray', {id: 'quit'}, ['quit']],
    ['tray.onClick', 'trayclick', {button: 'left'}, []],
    ['clipboard.onChange', 'clipboard-change', {count: 7}, [{count: 7}]],
    ['capabilities.onChange', 'capabilities-change', {added: ['x'], removed: []}, [{added: ['x'], removed: []}]]
  ];

  // Functions with cases of their own below (not in the wire table).
  var COVERED_ELSEWHERE = ['api.on', 'api.off', 'fetch', 'proxyURL', 'fileURL', 'system.isMacOS',
    'system.isWindows', 'system.isLinux', 'system.promptMissing', 'audio.pageChain', 'app.onBeforeQuit',
    'capabilities.can', 'capabilities.get', 'capabilities.list', 'capabilities.refresh'];

  function functionPaths(object, prefix, out) {
    Object.keys(object).forEach(function (key) {
      var d = Object.getOwnPropertyDescriptor(object, key);
      if (!('value' in d)) return;
      if (typeof d.value === 'function') {
        out.push(prefix + key);
      } else if (d.value && typeof d.value === 'object' && !(d.value instanceof Promise) && typeof d.value.then !== 'function') {
        functionPaths(d.value, prefix + key + '.', out);
      }
    });
    return out;
  }

  cases.push({
    name: 'every page function sends its wire method and params',
    run: function (w, host, t) {
      var tested = {};
      WIRE_ROWS.forEach(function (row) { tested[/^mirelo\.([\w.]+)\(/.exec(row.code)[1]] = true; });
      EVENT_ROWS.forEach(function (row) { tested[row[0]] = true; });
      COVERED_ELSEWHERE.forEach(function (path) { tested[path] = true; });
      var untested = functionPaths(w.mirelo, '', []).filter(function (path) { return !tested[path]; });
      t.eq(untested, [], 'page functions no row exercises');
      return runWireTable(w, host, t, WIRE_ROWS);
    }
  });

  cases.push({
    name: 'the payload is the JSON text of {method, params}, params left out when none',
    run: function (w, host, t) {
      host.clear();
      w.mirelo.win.setTitle('A "quoted" title');
      w.mirelo.win.center();
      t.eq(host.texts, ['{"method":"win.setTitle","params":{"title":"A \\"quoted\\" title"}}', '{"method":"win.center"}'], 'texts');
    }
  });

  cases.push({
    name: 'at load the page sends client.capabilities and client.hello once each',
    run: function (w, host, t) {
      t.eq(host.methods(), ['client.capabilities', 'client.hello'], 'calls at load');
      t.eq(host.calls[1], {method: 'client.hello'}, 'hello has no params');
      t.eq(Object.keys(w).filter(function (k) { return /^(mirelo|__emit|__mireloSampler)$/.test(k); }).sort(),
          ['__emit', '__mireloSampler', 'mirelo'], 'globals published');
    }
  });

  cases.push({
    name: 'a page without a bridge gets rejected calls, not errors at load',
    mode: 'none',
    run: function (w, host, t) {
      return t.rejects(w.mirelo.win.setTitle('x'), 'setTitle').then(function (e) {
        t.ok(/__invoke/.test(e.message), 'the error names the missing bridge: ' + e.message);
      });
    }
  });

  cases.push({
    name: 'a failed answer rejects the page call with the answer',
    answers: {'store.get': function () { return Promise.reject({error: 'locked'}); }},
    mode: 'main',
    run: function (w, host, t) {
      return t.rejects(w.mirelo.store.get('k'), 'store.get').then(function (reason) {
        t.eq(reason, {error: 'locked'}, 'rejection value');
      });
    }
  });

  [{mode: 'main'}, {mode: 'secondary', windowId: 'side', frameless: false}].forEach(function (setup) {
    cases.push(Object.assign({
      name: 'calls travel through the real ' + setup.mode + '-window bridge',
      answers: {'win.getState': {maximized: false}},
      run: function (w, host, t) {
        host.clear();
        return w.mirelo.win.getState().then(function (state) {
          t.eq(state, {maximized: false}, 'answer');
          t.eq(host.posted.length, 1, 'messages posted');
          var raw = host.posted[0];
          if (setup.mode === 'main') {
            var message = JSON.parse(raw);
            t.eq([message.method, message.params], ['__invoke', ['{"method":"win.getState"}']], 'bound call');
          } else {
            t.ok(/^\d+:\{"method":"win.getState"\}$/.test(raw), 'secondary message ' + raw);
          }
          t.eq(w.mirelo.win.id, setup.mode === 'main' ? 'main' : 'side', 'win.id');
        });
      }
    }, setup));
  });

  cases.push({
    name: 'win.id reads __MIRELO_WIN at every access and defaults to main',
    run: function (w, host, t) {
      t.eq(w.mirelo.win.id, 'main', 'unset');
      w.__MIRELO_WIN = 'tool';
      t.eq(w.mirelo.win.id, 'tool', 'after setting');
    }
  });

  // ---- events --------------------------------------------------------------

  cases.push({
    name: 'each subscription gets its event data and stops after its remover',
    run: function (w, host, t) {
      var problems = [];
      EVENT_ROWS.forEach(function (row) {
        var path = row[0].split('.');
        var fn = path.reduce(function (o, k) { return o[k]; }, w.mirelo);
        var got = [];
        var remove = fn(function () { got.push(Array.prototype.slice.call(arguments)); });
        w.__emit({event: 'unrelated', data: row[2]});
        w.__emit({event: row[1], data: row[2]});
        if (typeof remove !== 'function') {
          problems.push(row[0] + ' returned no remover');
        } else {
          remove();
        }
        w.__emit({event: row[1], data: row[2]});
        if (show(got) !== show([row[3]])) problems.push(row[0] + ': got ' + show(got) + ', want ' + show([row[3]]));
      });
      t.eq(problems, [], 'subscriptions that differ');
    }
  });

  cases.push({
    name: 'clipboard.onChange starts watching only when not watching',
    run: function (w, host, t) {
      var rows = [
        ['mirelo.clipboard.onChange(function () {})', [m('clip.watch', {})]],
        ['mirelo.clipboard.onChange(function () {})', []],
        ['mirelo.clipboard.unwatch()', [m('clip.unwatch')]],
        ['mirelo.clipboard.onChange(function () {})', [m('clip.watch', {})]],
        ['mirelo.clipboard.unwatch(); mirelo.clipboard.watch(100)', [m('clip.unwatch'), m('clip.watch', {intervalMs: 100})]],
        ['mirelo.clipboard.onChange(function () {})', []]
      ];
      rows.forEach(function (row, i) {
        host.clear();
        w.eval(row[0]);
        t.eq(pageCalls(host), row[1], 'step ' + i + ': ' + row[0]);
      });
    }
  });

  cases.push({
    name: 'macos.ai.generate warns that tools stay with the backend',
    setup: function (w) {
      w.__warnings = [];
      w.console.warn = function () { w.__warnings.push(Array.prototype.slice.call(arguments)); };
    },
    run: function (w, host, t) {
      host.clear();
      w.mirelo.macos.ai.generate('p', {tools: [{name: 'x'}], instructions: 'i'});
      w.mirelo.macos.ai.generate('q');
      t.eq(w.__warnings, [['mirelo.macos.ai.generate: `tools` only works from the backend (app.macos.ai.generate) \u2014 ignored here']], 'warnings');
      t.eq(pageCalls(host), [m('macos.ai.generate', {prompt: 'p', instructions: 'i'}), m('macos.ai.generate', {prompt: 'q'})], 'calls');
    }
  });

  cases.push({
    name: 'a listener that removes itself does not make the next one be skipped',
    run: function (w, host, t) {
      var seen = [];
      var removeA = w.mirelo.api.on('tick', function (d) { seen.push('a' + d); removeA(); });
      w.mirelo.api.on('tick', function (d) { seen.push('b' + d); });
      w.mirelo.api.on('tick', function (d) { seen.push('c' + d); });
      w.__emit({event: 'tick', data: 1});
      w.__emit({event: 'tick', data: 2});
      t.eq(seen, ['a1', 'b1', 'c1', 'b2', 'c2'], 'listeners called');
    }
  });

  cases.push({
    name: 'off removes the first registration only',
    run: function (w, host, t) {
      var count = 0;
      function fn() { count++; }
      w.mirelo.api.on('e', fn);
      w.mirelo.api.on('e', fn);
      w.mirelo.api.off('e', fn);
      w.__emit({event: 'e'});
      t.eq(count, 1, 'calls after one off');
    }
  });

  [true, false].forEach(function (hasReportError) {
    cases.push({
      name: 'a throwing listener is reported ' + (hasReportError ? 'with reportError' : 'from a timer') + ' and the rest still run',
      allowErrors: true,
      setup: function (w) {
        if (!hasReportError) w.reportError = undefined;
      },
      run: function (w, host, t) {
        var seen = [];
        w.mirelo.api.on('e', function () { seen.push(1); throw new w.Error('listener broke'); });
        w.mirelo.api.on('e', function () { seen.push(2); });
        w.__emit({event: 'e'});
        t.eq(seen, [1, 2], 'listeners run synchronously');
        var reportedAtOnce = host.errors.slice();
        return sleep(10).then(function () {
          t.eq(host.errors, ['listener broke'], 'reported errors');
          t.eq(reportedAtOnce.length, hasReportError ? 1 : 0, 'reported before the timer');
        });
      }
    });
  });

  // ---- before quit -----------------------------------------------------------

  var QUIT_ROWS = [
    {name: 'no handler', handlers: [], ok: true, extra: [m('app.beforeQuit', {on: false})]},
    {name: 'a handler that returns false', handlers: ['false'], ok: false},
    {name: 'a handler that throws', handlers: ['throw'], ok: true, errors: ['handler broke']},
    {name: 'a handler that rejects, then one that agrees', handlers: ['reject', 'true'], ok: true, errors: ['async broke']},
    {name: 'an async false stops the run', handlers: ['asyncfalse', 'true'], ok: false, ran: ['asyncfalse']},
    {name: 'undefined and 0 agree', handlers: ['undefined', 'zero'], ok: true}
  ];

  var HANDLERS = {
    'false': function () { return false; },
    'true': function () { return true; },
    'undefined': function () {},
    zero: function () { return 0; },
    'throw': function (w) { throw new w.Error('handler broke'); },
    reject: function (w) { return w.Promise.reject(new w.Error('async broke')); },
    asyncfalse: function () { return sleep(5).then(function () { return false; }); }
  };

  QUIT_ROWS.forEach(function (row) {
    cases.push({
      name: 'before-quit with ' + row.name,
      allowErrors: true,
      run: function (w, host, t) {
        var ran = [];
        var reasons = [];
        row.handlers.forEach(function (kind) {
          w.mirelo.app.onBeforeQuit(function (arg) {
            ran.push(kind);
            reasons.push(arg);
            return HANDLERS[kind](w);
          });
        });
        host.clear();
        w.__emit({event: 'beforequit', data: {qid: 'q7', reason: 'menu'}});
        t.eq(pageCalls(host)[0], m('app.beforeQuitAnswer', {qid: 'q7', ack: true}), 'acknowledged at once');
        return host.waitFor('app.beforeQuitAnswer', 2).then(function () {
          var want = [m('app.beforeQuitAnswer', {qid: 'q7', ack: true})].concat(row.extra || [],
              [m('app.beforeQuitAnswer', {qid: 'q7', ok: row.ok})]);
          t.eq(pageCalls(host), want, 'calls');
          t.eq(ran, row.ran || row.handlers, 'handlers run');
          reasons.forEach(function (arg) { t.eq(arg, {reason: 'menu'}, 'handler argument'); });
          return sleep(10);
        }).then(function () {
          t.eq(host.errors, row.errors || [], 'reported errors');
        });
      }
    });
  });

  cases.push({
    name: 'onBeforeQuit tells the backend about the first and the last handler only',
    run: function (w, host, t) {
      var e = t.throws(function () { w.mirelo.app.onBeforeQuit('nope'); }, 'non-function');
      t.ok(e instanceof w.TypeError, 'a TypeError');
      t.eq(e.message, 'mirelo.app.onBeforeQuit(fn): fn must be a function', 'message');
      host.clear();
      var r1 = w.mirelo.app.onBeforeQuit(function () {});
      var r2 = w.mirelo.app.onBeforeQuit(function () {});
      t.eq(pageCalls(host), [m('app.beforeQuit', {on: true})], 'after two registrations');
      r1();
      r1();
      t.eq(pageCalls(host).length, 1, 'after removing one (twice)');
      r2();
      t.eq(pageCalls(host), [m('app.beforeQuit', {on: true}), m('app.beforeQuit', {on: false})], 'after removing both');
    }
  });

  // ---- fetch -----------------------------------------------------------------

  function b64(text) {
    return btoa(text);
  }

  cases.push({
    name: 'fetch sends the request and builds a buffered response',
    answers: {
      fetch: {status: 201, statusText: 'Created', headers: {'content-type': 'text/plain'}, url: 'https://a.test/final',
        redirected: true, bodyB64: b64('hello')}
    },
    run: function (w, host, t) {
      host.clear();
      var headers = new w.Headers();
      headers.append('X-One', '1');
      return w.mirelo.fetch('https://a.test/start', {method: 'POST', headers: headers, redirect: 'manual', body: 'payload'})
          .then(function (response) {
            t.eq(pageCalls(host), [m('fetch', {url: 'https://a.test/start', id: 'f1', stream: false, method: 'POST',
              headers: {'x-one': '1'}, redirect: 'manual', bodyText: 'payload'})], 'request');
            t.ok(response instanceof w.Response, 'a Response');
            t.eq([response.status, response.statusText, response.url, response.redirected, response.headers.get('content-type')],
                [201, 'Created', 'https://a.test/final', true, 'text/plain'], 'response head');
            return response.text();
          }).then(function (text) {
            t.eq(text, 'hello', 'body');
            return w.mirelo.fetch(new w.URL('https://a.test/again'));
          }).then(function () {
            t.eq(pageCalls(host)[1], m('fetch', {url: 'https://a.test/again', id: 'f2', stream: false}), 'second request');
          });
    }
  });

  cases.push({
    name: 'fetch bodies and headers take their wire form',
    answers: {fetch: {status: 200}},
    run: function (w, host, t) {
      var rows = [
        ['body: "a=b"', {bodyText: 'a=b'}],
        ['body: new URLSearchParams({a: "1", b: "x y"})', {bodyText: 'a=1&b=x+y'}],
        ['body: new Uint8Array([0, 1, 254, 255]).buffer', {bodyB64: 'AAH+/w=='}],
        ['body: new Uint16Array([1, 2, 3]).subarray(1)', {bodyB64: 'AgADAA=='}],
        ['body: new DataView(new Uint8Array([7, 8, 9]).buffer, 1, 1)', {bodyB64: 'CA=='}],
        ['body: new Blob(["blob text"])', {bodyB64: btoa('blob text')}],
        ['body: 42', {bodyText: '42'}],
        ['body: {toString: function () { return "custom"; }}', {bodyText: 'custom'}],
        ['headers: [["A", "1"], ["B", "2"]]', {headers: {A: '1', B: '2'}}],
        ['headers: {"X-Y": "z"}', {headers: {'X-Y': 'z'}}],
        ['body: null', {}]
      ];
      var problems = [];
      var chain = Promise.resolve();
      rows.forEach(function (row) {
        chain = chain.then(function () {
          host.clear();
          return __harness.untilSettled(w.eval('mirelo.fetch("u", {' + row[0] + '})'), row[0]).then(function () {
            var params = pageCalls(host)[0].params;
            var got = {};
            ['bodyText', 'bodyB64', 'headers'].forEach(function (k) { if (k in params) got[k] = params[k]; });
            if (show(got) !== show(row[1])) problems.push(row[0] + ': ' + show(got) + ', want ' + show(row[1]));
          });
        });
      });
      return chain.then(function () { t.eq(problems, [], 'rows that differ'); });
    }
  });

  cases.push({
    name: 'a binary body over 32 KiB is one base64 encoding of all its bytes',
    answers: {fetch: {status: 200}},
    run: function (w, host, t) {
      var sizes = [0x8000 + 1, 3 * 0x8000 + 2, 100000];
      var chain = Promise.resolve();
      sizes.forEach(function (size) {
        chain = chain.then(function () {
          var bytes = new w.Uint8Array(size);
          var x = size;
          for (var i = 0; i < size; i++) {
            x = (x * 1103515245 + 12345) >>> 0;
            bytes[i] = x >>> 24;
          }
          var binary = '';
          for (var j = 0; j < size; j++) binary += String.fromCharCode(bytes[j]);
          host.clear();
          return w.mirelo.fetch('u', {body: bytes}).then(function () {
            var sent = pageCalls(host)[0].params.bodyB64;
            t.eq(sent.indexOf('='), sent.search(/=+$/), size + ' bytes: padding only at the end');
            t.ok(sent === btoa(binary), size + ' bytes: equals one encoding of the whole byte string');
          });
        });
      });
      return chain;
    }
  });

  [204, 205, 304].forEach(function (status) {
    [true, false].forEach(function (stream) {
      cases.push({
        name: 'a ' + (stream ? 'streaming' : 'buffered') + ' fetch answered ' + status + ' has a null body',
        answers: {fetch: {status: status, headers: {}, bodyB64: ''}, 'fetch.pull': {bodyB64: b64('x')}},
        run: function (w, host, t) {
          return w.mirelo.fetch('https://a.test/', {stream: stream}).then(function (response) {
            t.eq(response.status, status, 'status');
            t.eq(response.body, null, 'body');
            return sleep(5);
          }).then(function () {
            t.eq(host.callsOf('fetch.pull').length, 0, 'pulls');
          });
        }
      });
    });
  });

  cases.push({
    name: 'a streaming fetch pulls chunks until done',
    run: function (w, host, t) {
      var chunks = [{bodyB64: b64('hel')}, {bodyB64: b64('lo')}, {done: true}];
      host.answers = {
        fetch: {status: 200, headers: {'x-a': 'b'}, url: 'https://a.test/s', redirected: false},
        'fetch.pull': function () { return chunks.shift(); }
      };
      return w.mirelo.fetch('https://a.test/s', {stream: 1}).then(function (response) {
        t.eq(host.callsOf('fetch')[0].params.stream, true, 'stream flag');
        t.ok(response.body instanceof w.ReadableStream, 'a stream body');
        return response.text();
      }).then(function (text) {
        t.eq(text, 'hello', 'text');
        t.eq(host.callsOf('fetch.pull'), [m('fetch.pull', {id: 'f1'}), m('fetch.pull', {id: 'f1'}), m('fetch.pull', {id: 'f1'})], 'pulls');
      });
    }
  });

  cases.push({
    name: 'a streaming body errors when a pull is answered without a chunk',
    answers: {fetch: {status: 200}, 'fetch.pull': null},
    run: function (w, host, t) {
      return w.mirelo.fetch('u', {stream: true}).then(function (response) {
        return t.rejects(response.body.getReader().read(), 'reading the body');
      }).then(function (e) {
        t.eq(e.message, 'mirelo.fetch: fetch.pull for f1 answered null', 'error');
        t.eq(host.callsOf('fetch.pull').length, 1, 'pulls');
      });
    }
  });

  cases.push({
    name: 'cancelling a streaming body cancels the backend fetch',
    answers: {fetch: {status: 200}, 'fetch.pull': {bodyB64: b64('x')}, 'fetch.cancel': true},
    run: function (w, host, t) {
      return w.mirelo.fetch('u', {stream: true}).then(function (response) {
        return response.body.cancel('enough');
      }).then(function () {
        t.eq(host.callsOf('fetch.cancel'), [m('fetch.cancel', {id: 'f1'})], 'cancel');
      });
    }
  });

  cases.push({
    name: 'a buffered fetch without bodyB64 has a null body; a failed fetch rejects',
    run: function (w, host, t) {
      host.answers = {fetch: {status: 200}};
      return w.mirelo.fetch('u').then(function (response) {
        t.eq(response.body, null, 'body');
        host.answers = {fetch: function () { return Promise.reject({error: 'offline'}); }};
        return t.rejects(w.mirelo.fetch('u'), 'failed fetch');
      }).then(function (reason) {
        t.eq(reason, {error: 'offline'}, 'rejection');
      });
    }
  });

  // ---- page-side helpers -------------------------------------------------------

  var WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0';
  var MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15';

  function withUserAgent(w, ua) {
    Object.defineProperty(w.navigator, 'userAgent', {get: function () { return ua; }, configurable: true});
  }

  cases.push({
    name: 'fileURL turns paths into file URLs',
    run: function (w, host, t) {
      var rows = [
        [WINDOWS_UA, 'C:\\a b\\c.txt', 'file:///C:/a%20b/c.txt'],
        [WINDOWS_UA, '\\\\server\\share\\x', 'file://server/share/x'],
        [WINDOWS_UA, 'D:/x/y#1?.txt', 'file:///D:/x/y%231%3F.txt'],
        [WINDOWS_UA, 'c:\\', 'file:///c:/'],
        [WINDOWS_UA, '//server/share/a b', 'file://server/share/a%20b'],
        [WINDOWS_UA, '/usr/share/a b', 'file:///usr/share/a%20b'],
        [WINDOWS_UA, 'relative/p\u00e9', 'file:///relative/p%C3%A9'],
        [WINDOWS_UA, 'rel\\a', 'file:///rel%5Ca'],
        [WINDOWS_UA, '/x/a:b', 'file:///x/a:b'],
        [MAC_UA, '/Users/me/a b.wav', 'mirelo-media://file/Users/me/a%20b.wav'],
        [MAC_UA, '/Volumes/Disk 2/a', 'mirelo-media://file/Volumes/Disk%202/a'],
        [MAC_UA, '//server/x', 'file://server/x'],
        [MAC_UA, 'C:\\a', 'file:///C:/a']
      ];
      var problems = [];
      rows.forEach(function (row) {
        withUserAgent(w, row[0]);
        var got = w.mirelo.fileURL(row[1]);
        if (got !== row[2]) problems.push(row[1] + (row[0] === MAC_UA ? ' (mac)' : '') + ': ' + got + ', want ' + row[2]);
      });
      t.eq(problems, [], 'rows that differ');
      t.eq(w.mirelo.proxyURL('https://a.test/b?c=1&d=e f'), 'mirelo-media://proxy/?u=https%3A%2F%2Fa.test%2Fb%3Fc%3D1%26d%3De%20f', 'proxyURL');
      t.eq(pageCalls(host), [], 'no calls');
    }
  });

  cases.push({
    name: 'system.os follows the user agent',
    run: function (w, host, t) {
      var rows = [
        [WINDOWS_UA, 'windows'],
        ['something WINDOWS phone', 'windows'],
        ['Mozilla/5.0 (X11; Linux x86_64)', 'linux'],
        ['Mozilla/5.0 (X11; CrOS)', 'linux'],
        ['Linux', 'linux'],
        ['linux lower case', 'macos'],
        [MAC_UA, 'macos']
      ];
      rows.forEach(function (row) {
        withUserAgent(w, row[0]);
        var s = w.mirelo.system;
        t.eq([s.os, s.isWindows(), s.isLinux(), s.isMacOS()],
            [row[1], row[1] === 'windows', row[1] === 'linux', row[1] === 'macos'], row[0]);
      });
    }
  });

  cases.push({
    name: 'dialog options that are neither absent, a string field nor an object throw a TypeError',
    run: function (w, host, t) {
      var rows = [
        ["mirelo.dialog.alert('m', 5)", 'mirelo.dialog.alert(message, opts): opts must be an object or a detail string, got number'],
        ["mirelo.dialog.confirm('m', [1])", 'mirelo.dialog.confirm(message, opts): opts must be an object or a detail string, got an array'],
        ["mirelo.dialog.prompt('m', 'x')", 'mirelo.dialog.prompt(message, opts): opts must be an object, got string'],
        ["mirelo.dialog.prompt('m', true)", 'mirelo.dialog.prompt(message, opts): opts must be an object, got boolean'],
        ["mirelo.dialog.alert('m', function () {})", 'mirelo.dialog.alert(message, opts): opts must be an object or a detail string, got function'],
        ["mirelo.dialog.alert('m', new Date(0))", 'mirelo.dialog.alert(message, opts): opts must be an object or a detail string, got object']
      ];
      host.clear();
      rows.forEach(function (row) {
        var e = t.throws(function () { w.eval(row[0]); }, row[0]);
        t.eq([e instanceof w.TypeError, e.message], [true, row[1]], row[0]);
      });
      t.eq(pageCalls(host), [], 'no calls');
    }
  });

  // ---- requirements ------------------------------------------------------------

  var APT = {command: 'sudo apt-get install -y libfoo', packages: ['libfoo']};
  var PROMPT_ROWS = [
    {name: 'nothing missing', entries: [{id: 'a', feature: 'A', ok: true}], calls: [], result: {missing: [], copied: false}},
    {name: 'one missing without install', entries: [{id: 'a', feature: 'Audio', detail: 'libpulse is missing', ok: false}],
      calls: [m('dialog.alert', {message: 'Audio needs a system package', detail: '\u2022 Audio \u2014 libpulse is missing'})],
      copied: false},
    {name: 'two missing, accepted', confirm: true,
      entries: [{id: 'a', feature: 'A', detail: 'a', ok: false, install: APT},
        {id: 'ok', feature: 'Fine', ok: true, install: {command: 'x', packages: ['never']}},
        {id: 'b', feature: 'B', detail: 'b', ok: false, install: {command: 'sudo dnf install libbar', packages: ['libbar', 'libfoo']}}],
      calls: [m('dialog.confirm', {message: 'Some features need system packages',
        detail: '\u2022 A \u2014 a\n\n\u2022 B \u2014 b\n\nsudo apt-get install -y libfoo libbar', ok: 'Copy install command', cancel: 'Not now'}),
        m('clip.write', {text: 'sudo apt-get install -y libfoo libbar'})],
      copied: true},
    {name: 'declined', confirm: false, entries: [{id: 'a', feature: 'A', detail: 'a', ok: false, install: APT}],
      calls: [m('dialog.confirm', {message: 'A needs a system package', detail: '\u2022 A \u2014 a\n\nsudo apt-get install -y libfoo',
        ok: 'Copy install command', cancel: 'Not now'})],
      copied: false},
    {name: 'copy failing', confirm: true, clipFails: true, entries: [{id: 'a', feature: 'A', detail: 'a', ok: false, install: APT}],
      calls: [m('dialog.confirm', {message: 'A needs a system package', detail: '\u2022 A \u2014 a\n\nsudo apt-get install -y libfoo',
        ok: 'Copy install command', cancel: 'Not now'}), m('clip.write', {text: 'sudo apt-get install -y libfoo'})],
      copied: false},
    {name: 'a manager command without its package, own texts', confirm: true, opts: {title: 'Need', ok: 'Yes', cancel: 'No'},
      entries: [{id: 'a', feature: 'A', detail: 'a', ok: false}, {id: 'b', feature: 'B', detail: 'b', ok: false,
        install: {command: 'brew bundle', packages: ['ffmpeg']}}],
      calls: [m('dialog.confirm', {message: 'Need', detail: '\u2022 A \u2014 a\n\n\u2022 B \u2014 b\n\nbrew bundle', ok: 'Yes', cancel: 'No'}),
        m('clip.write', {text: 'brew bundle'})],
      copied: true},
    {name: 'an install block without packages', entries: [{id: 'a', feature: 'A', detail: 'a', ok: false,
      install: {command: 'apt-get install', packages: []}}],
      calls: [m('dialog.alert', {message: 'A needs a system package', detail: '\u2022 A \u2014 a'})], copied: false}
  ];

  PROMPT_ROWS.forEach(function (row) {
    cases.push({
      name: 'promptMissing: ' + row.name,
      run: function (w, host, t) {
        host.clear();
        host.answers = {
          'system.requirements': row.entries,
          'dialog.confirm': row.confirm,
          'dialog.alert': true,
          'clip.write': row.clipFails ? function () { return Promise.reject({error: 'busy'}); } : {ok: true}
        };
        return w.mirelo.system.promptMissing(['a', 'b'], row.opts).then(function (result) {
          var calls = pageCalls(host);
          t.eq(calls[0], m('system.requirements', {ids: ['a', 'b']}), 'query');
          t.eq(calls.slice(1), row.calls, 'calls');
          var missing = row.entries.filter(function (e) { return !e.ok; });
          t.eq(result, row.result || {missing: missing, copied: row.copied}, 'result');
        });
      }
    });
  });

  // ---- errors with codes -------------------------------------------------------

  cases.push({
    name: 'audioTap.start and mouseTracking.start throw errors with codes',
    run: function (w, host, t) {
      var rows = [
        ['audioTap.start', function () { return w.mirelo.audioTap.start(); }, {ok: false, code: 'denied', message: 'No access'}, 'No access', 'denied'],
        ['audioTap.start', function () { return w.mirelo.audioTap.start(); }, {ok: false, code: 'busy'}, 'audioTap: busy', 'busy'],
        ['audioTap.start', function () { return w.mirelo.audioTap.start(); }, null, 'audioTap: failed', 'failed'],
        ['app.mouseTracking.start', function () { return w.mirelo.app.mouseTracking.start(); }, {ok: false}, 'mouseTracking: failed', 'failed'],
        ['app.mouseTracking.start', function () { return w.mirelo.app.mouseTracking.start(); }, {ok: 0, code: 'x'}, 'mouseTracking: x', 'x']
      ];
      var chain = Promise.resolve();
      rows.forEach(function (row) {
        chain = chain.then(function () {
          host.answers = {};
          host.answers[row[0]] = row[2];
          return t.rejects(row[1](), row[0]).then(function (e) {
            t.eq([e instanceof w.Error, e.message, e.code], [true, row[3], row[4]], row[0] + ' ' + show(row[2]));
          });
        });
      });
      return chain;
    }
  });

  cases.push({
    name: 'sampler.load refuses a source that is neither a path nor bytes; play returns a handle',
    answers: {'sampler.play': {id: 9}},
    run: function (w, host, t) {
      host.clear();
      ['42', '{}', 'undefined', 'null'].forEach(function (source) {
        var e = t.throws(function () { w.eval("mirelo.audio.sampler.load('x', " + source + ')'); }, source);
        t.eq(e.message, 'sampler.load: pass a path or an ArrayBuffer', source);
      });
      t.eq(pageCalls(host), [], 'no calls for refused sources');
      return w.mirelo.audio.sampler.play('kick').then(function (handle) {
        t.eq(handle.id, 9, 'handle id');
        handle.set({vol: 0.2});
        handle.stop();
        t.eq(pageCalls(host), [m('sampler.play', {name: 'kick'}), m('sampler.set', {id: 9, vol: 0.2}), m('sampler.stop', {id: 9})], 'calls');
      });
    }
  });

  // ---- capabilities ------------------------------------------------------------

  cases.push({
    name: 'capabilities.ready settles after 3 s when the backend never answers',
    answers: {'client.capabilities': {never: true}},
    setup: function (w, host) { host.answers['client.capabilities'] = host.NEVER; },
    run: function (w, host, t) {
      var start = Date.now();
      var settledAt = null;
      w.mirelo.capabilities.ready.then(function () { settledAt = Date.now() - start; });
      return sleep(2700).then(function () {
        t.eq(settledAt, null, 'settled before 3 s');
        return w.mirelo.capabilities.ready;
      }).then(function () {
        t.ok(settledAt !== null && settledAt >= 2900, 'settled at ' + settledAt + ' ms');
        t.eq(w.mirelo.capabilities.list(), [], 'list');
        t.eq(w.mirelo.capabilities.get('win.setTitle'), {ok: false, why: 'pending'}, 'get');
        t.eq(w.mirelo.capabilities.can('win.setTitle'), false, 'can');
      });
    }
  });

  // The backend's verdicts: everything works but these.
  var VERDICT_GAPS = {
    'clip.watch': {why: 'gate', needs: ['clipboard-permission']},
    'fetch': {why: 'unsupported', feature: 'network'},
    'tray': {why: 'gate', needs: 'tray-host'},
    'sampler.play': {why: 'missing', feature: 'audio'}
  };

  function verdictsFor(params, gaps, omit) {
    var answer = {};
    params.calls.concat(params.events).forEach(function (name) {
      if (omit && omit.indexOf(name) >= 0) return;
      answer[name] = Object.prototype.hasOwnProperty.call(gaps, name) ? gaps[name] : true;
    });
    return answer;
  }

  cases.push({
    name: 'capabilities are derived from the functions and judged by the verdicts',
    setup: function (w, host) {
      host.capabilityAnswer = new Promise(function (resolve) { host.releaseCapabilities = resolve; });
      host.answers['client.capabilities'] = function () { return host.capabilityAnswer; };
    },
    run: function (w, host, t) {
      var caps = w.mirelo.capabilities;
      var changes = [];
      caps.onChange(function (d) { changes.push(d); });
      var params = host.callsOf('client.capabilities')[0].params;
      var has = function (list, names) { return names.filter(function (n) { return list.indexOf(n) < 0; }); };
      t.eq(has(params.calls, ['win.setTitle', 'clip.watch', 'media.proxy', 'fetch', 'audio.balance', 'audio.filters',
        'sampler.set', 'sampler.stop', 'dialog.confirm', 'clip.write']), [], 'calls not asked about');
      t.eq(params.calls.filter(function (n) {
        return ['fetch.pull', 'fetch.cancel', 'client.capabilities', 'client.hello', 'sampler.bytes'].indexOf(n) >= 0;
      }), [], 'calls that no table path makes');
      t.eq(has(params.events, ['clipboard-change', 'menu', 'tray', 'trayclick', 'drop', 'open-url']), [], 'events not asked about');
      t.eq(params.events.indexOf('capabilities-change'), -1, 'the shim\'s own event is not asked about');
      t.eq(params.events.indexOf('beforequit'), -1, 'beforequit is internal');
      t.eq(new Set(params.calls).size, params.calls.length, 'calls are distinct');
      t.eq(caps.get('win.setTitle'), {ok: false, why: 'pending'}, 'before the answer');
      host.releaseCapabilities(verdictsFor(params, VERDICT_GAPS, ['win.zoom']));
      return caps.ready.then(function () { return sleep(0); }).then(function () {
        var rows = [
          ['win.setTitle', true, {ok: true}],
          ['mirelo.win.setTitle', true, {ok: true}],
          ['clipboard.watch', false, {ok: false, why: 'gate', needs: ['clipboard-permission']}],
          // through its use of mirelo.clipboard.watch
          ['clipboard.onChange', false, {ok: false, why: 'gate', needs: ['clipboard-permission']}],
          ['clipboard.read', true, {ok: true}],
          ['fetch', false, {ok: false, why: 'unsupported', feature: 'network'}],
          ['proxyURL', true, {ok: true}],
          ['tray.on', false, {ok: false, why: 'gate', needs: ['tray-host']}],
          ['tray.onClick', true, {ok: true}],
          ['audio.sampler.play', false, {ok: false, why: 'missing', feature: 'audio'}],
          ['win.zoom', false, {ok: false, why: 'gate', needs: []}],
          ['system.missing', true, {ok: true}],
          ['nope', false, {ok: false, why: 'unknown'}],
          ['clipboard.*', true, {ok: true}],
          ['mirelo.tray.*', true, {ok: true}],
          ['nothing.*', false, {ok: false, why: 'unknown'}],
          ['capabilities.list', false, {ok: false, why: 'unknown'}]
        ];
        rows.forEach(function (row) {
          t.eq([caps.can(row[0]), caps.get(row[0])], [row[1], row[2]], row[0]);
        });
        var list = caps.list();
        t.eq(list.slice().sort(), list, 'list is sorted');
        t.ok(list.indexOf('win.setTitle') >= 0 && list.indexOf('clipboard.onChange') < 0 && list.indexOf('fileURL') >= 0, 'list contents');
        t.eq(changes, [{added: list, removed: []}], 'change event on the first answer');
        host.answers['client.capabilities'] = function (p) {
          return verdictsFor(p, Object.assign({}, VERDICT_GAPS, {'win.setTitle': {why: 'gate'}, 'clip.watch': true}));
        };
        return caps.refresh();
      }).then(function () {
        t.eq(changes.slice(1), [{added: ['clipboard.onChange', 'clipboard.watch', 'win.zoom'], removed: ['win.setTitle']}], 'change event on refresh');
        t.eq(caps.get('win.setTitle'), {ok: false, why: 'gate', needs: []}, 'gate without needs');
        host.answers['client.capabilities'] = function () { return Promise.reject({error: 'gone'}); };
        return caps.refresh();
      }).then(function () {
        t.eq(changes.length, 2, 'no change event after a failed refresh');
        t.eq(caps.can('clipboard.onChange'), true, 'a failed refresh keeps the verdicts');
      });
    }
  });

  cases.push({
    name: 'a namespace with no working path reports its first path',
    setup: function (w, host) {
      host.answers['client.capabilities'] = function (p) {
        var gaps = {};
        ['store.all', 'store.delete', 'store.get', 'store.set'].forEach(function (n, i) { gaps[n] = {why: 'off' + i}; });
        return verdictsFor(p, gaps);
      };
    },
    run: function (w, host, t) {
      return w.mirelo.capabilities.ready.then(function () {
        t.eq(w.mirelo.capabilities.get('store.*'), {ok: false, why: 'off0'}, 'store.* is store.all');
        t.eq(w.mirelo.capabilities.can('store.*'), false, 'can');
      });
    }
  });

  // ---- sampler host ------------------------------------------------------------

  // A Web Audio stand-in that records what the sampler does to its nodes.
  function installFakeAudio(w) {
    var log = {nodes: [], contexts: []};
    w.__audio = log;
    function Param(value) {
      this.value = value;
      this.glides = [];
    }
    Param.prototype.setTargetAtTime = function (v, time, constant) {
      this.glides.push([v, constant]);
    };
    function node(ctx, kind, params) {
      var n = {kind: kind, outputs: [], disconnects: 0};
      n.connect = function (target) { n.outputs.push(target); return target; };
      n.disconnect = function () { n.outputs = []; n.disconnects++; };
      Object.keys(params || {}).forEach(function (k) { n[k] = new Param(params[k]); });
      log.nodes.push(n);
      return n;
    }
    function Context() {
      this.state = 'suspended';
      this.resumes = 0;
      this.currentTime = 10;
      this.destination = node(this, 'destination');
      log.contexts.push(this);
    }
    Context.prototype.resume = function () { this.resumes++; return Promise.resolve(); };
    Context.prototype.createGain = function () { return node(this, 'gain', {gain: 1}); };
    Context.prototype.createStereoPanner = function () { return node(this, 'panner', {pan: 0}); };
    Context.prototype.createBufferSource = function () {
      var n = node(this, 'source', {playbackRate: 1});
      n.loop = false;
      n.starts = [];
      n.stops = [];
      n.start = function () { n.starts.push(Array.prototype.slice.call(arguments)); };
      n.stop = function () { n.stops.push(Array.prototype.slice.call(arguments)); };
      return n;
    };
    Context.prototype.decodeAudioData = function (bytes) {
      if (bytes.byteLength === 0) return Promise.reject(new Error('empty audio'));
      return Promise.resolve({decoded: bytes.byteLength});
    };
    w.AudioContext = Context;
    w.webkitAudioContext = undefined;
  }

  function sources(w) {
    return w.__audio.nodes.filter(function (n) { return n.kind === 'source'; });
  }

  function loadSample(w, host, name) {
    w.__mireloSampler.load(name, 'C:\\samples\\' + name + '.wav');
    return host.waitFor('sampler.hostResult', host.callsOf('sampler.hostResult').length + 1);
  }

  cases.push({
    name: 'sampler host loads through the backend when the file cannot be fetched',
    setup: installFakeAudio,
    run: function (w, host, t) {
      var rows = [
        ['kick', {b64: 'AAECAw=='}, {name: 'kick', ok: true}],
        ['none', null, {name: 'none', ok: false, error: 'sampler: no bytes for none'}],
        ['empty', {b64: ''}, {name: 'empty', ok: false, error: 'empty audio'}]
      ];
      var chain = Promise.resolve();
      rows.forEach(function (row) {
        chain = chain.then(function () {
          host.clear();
          host.answers = {'sampler.bytes': row[1]};
          return loadSample(w, host, row[0]).then(function () {
            t.eq(pageCalls(host), [m('sampler.bytes', {name: row[0]}), m('sampler.hostResult', row[2])], row[0]);
          });
        });
      });
      return chain.then(function () {
        w.__mireloSampler.play(1, 'kick', 1, 0, 1, false);
        w.__mireloSampler.play(2, 'none', 1, 0, 1, false);
        t.eq(sources(w).length, 1, 'only the loaded sample plays');
      });
    }
  });

  cases.push({
    name: 'the 33rd sampler voice stops the oldest one with a fade',
    setup: installFakeAudio,
    answers: {'sampler.bytes': {b64: 'AAAA'}},
    run: function (w, host, t) {
      return loadSample(w, host, 'kick').then(function () {
        var s = w.__mireloSampler;
        for (var id = 1; id <= 33; id++) s.play('v' + id, 'kick', 0.8, -0.5, 1.5, id === 2);
        var all = sources(w);
        t.eq(all.length, 33, 'sources');
        t.eq(all.map(function (n) { return n.starts.length; }).filter(function (c) { return c !== 1; }), [], 'every source started once');
        var stopped = all.map(function (n, i) { return n.stops.length ? i + 1 : 0; }).filter(Boolean);
        t.eq(stopped, [1], 'voices stopped');
        t.eq(all[0].stops[0], [10.05], 'stop time');
        var gain = all[0].outputs[0];
        t.eq(gain.gain.glides.map(function (g) { return g[0]; }), [0], 'the oldest voice fades to 0');
        var panner = gain.outputs[0];
        t.eq([gain.kind, gain.gain.value, panner.kind, panner.pan.value, all[0].playbackRate.value, all[1].loop, all[0].loop],
            ['gain', 0.8, 'panner', -0.5, 1.5, true, false], 'voice chain settings');
        var master = panner.outputs[0];
        t.eq([master.kind, master.outputs[0] === w.__audio.contexts[0].destination], ['gain', true], 'voices reach the master');
        s.play('v34', 'kick', 1, 0, 1, false);
        t.eq(sources(w)[1].stops.length, 1, 'the 34th voice stops the next oldest');
        t.eq(w.__audio.contexts.length, 1, 'one context');
      });
    }
  });

  cases.push({
    name: 'sampler host set glides, stop fades, unload cuts, master is kept',
    setup: installFakeAudio,
    answers: {'sampler.bytes': {b64: 'AAAA'}},
    run: function (w, host, t) {
      var s = w.__mireloSampler;
      s.master(0.3);
      return loadSample(w, host, 'a').then(function () { return loadSample(w, host, 'b'); }).then(function () {
        var ctx = w.__audio.contexts[0];
        var master = w.__audio.nodes.filter(function (n) { return n.kind === 'gain'; })[0];
        t.eq([master.gain.value, master.gain.glides], [0.3, [[0.3, 0.005]]], 'master value kept and glided');
        s.play(1, 'a', 1, 0, 1, true);
        s.play(2, 'b', 1, 0, 1, true);
        s.play(3, 'a', 1, 0, 1, true);
        var src = sources(w);
        var gains = src.map(function (n) { return n.outputs[0]; });
        s.set(1, 0.5, 0.25, 2);
        t.eq([gains[0].gain.glides, gains[0].outputs[0].pan.glides, src[0].playbackRate.value, src[0].playbackRate.glides],
            [[[0.5, 0.005]], [[0.25, 0.005]], 2, []], 'set');
        s.stop(2);
        t.eq([src[1].stops, gains[1].gain.glides.map(function (g) { return g[0]; })], [[[10.05]], [0]], 'stop fades');
        s.unload('a');
        t.eq([src[0].stops, src[2].stops, gains[0].gain.glides.length, gains[2].gain.glides.length], [[[]], [[]], 1, 0], 'unload cuts without fade');
        s.play(4, 'a', 1, 0, 1, false);
        t.eq(sources(w).length, 3, 'an unloaded sample no longer plays');
        s.set(1, 1, 1, 1);
        t.eq(gains[0].gain.glides.length, 1, 'a cut voice is gone');
        t.ok(ctx.resumes >= 6, 'the suspended context is resumed on every use (' + ctx.resumes + ')');
      });
    }
  });

  // ---- page audio chain ----------------------------------------------------------

  cases.push({
    name: 'pageChain balance and gain filters shape real audio',
    timeout: 30000,
    run: function (w, host, t) {
      var rows = [
        {label: 'plain', apply: function () {}, left: 1, right: 1},
        {label: 'balance 0.5', apply: function (c) { c.balance(0.5); }, left: 0.5, right: 1},
        {label: 'balance -0.25', apply: function (c) { c.balance(-0.25); }, left: 1, right: 0.75},
        {label: 'balance 7', apply: function (c) { c.balance(7); }, left: 0, right: 1},
        {label: 'balance "x"', apply: function (c) { c.balance('x'); }, left: 1, right: 1},
        {label: 'gain filters', apply: function (c) { c.filters([{type: 'gain', gain: 0.5}, {type: 'gain'}]); }, left: 0.5, right: 0.5},
        {label: 'cleared', apply: function (c) { c.filters([{type: 'gain', gain: 0}]); c.balance(1); c.clear(); }, left: 1, right: 1}
      ];
      var chain = Promise.resolve();
      rows.forEach(function (row) {
        chain = chain.then(function () {
          var ctx = new w.OfflineAudioContext(2, 256, 8000);
          var source = ctx.createConstantSource();
          var pc = w.mirelo.audio.pageChain(ctx);
          source.connect(pc.input);
          pc.output.connect(ctx.destination);
          row.apply(pc);
          source.start();
          return __harness.untilSettled(ctx.startRendering(), 'rendering ' + row.label).then(function (buffer) {
            var l = buffer.getChannelData(0)[200];
            var r = buffer.getChannelData(1)[200];
            t.ok(Math.abs(l - row.left) < 1e-3 && Math.abs(r - row.right) < 1e-3,
                row.label + ': left ' + l + ' right ' + r + ', want ' + row.left + ' ' + row.right);
          });
        });
      });
      return chain;
    }
  });

  cases.push({
    name: 'pageChain builds biquads with defaults, retunes without rebuilding and answers true for any slot',
    run: function (w, host, t) {
      var ctx = new w.OfflineAudioContext(2, 128, 8000);
      var made = [];
      var create = ctx.createBiquadFilter.bind(ctx);
      ctx.createBiquadFilter = function () {
        var f = create();
        ['frequency', 'Q', 'gain'].forEach(function (p) {
          var param = f[p];
          var set = param.setTargetAtTime.bind(param);
          param.glides = [];
          param.setTargetAtTime = function (v, time, constant) { param.glides.push([v, constant]); return set(v, time, constant); };
        });
        made.push(f);
        return f;
      };
      var pc = w.mirelo.audio.pageChain(ctx);
      t.eq(pc.filters([{type: 'lowshelf', frequency: 200, gain: 6}, {}]), true, 'filters returns true');
      t.eq(made.map(function (f) { return [f.type, f.frequency.value, f.Q.value, f.gain.value]; }),
          [['lowshelf', 200, 1, 6], ['peaking', 1000, 1, 0]], 'built filters');
      t.eq(pc.filter(1, {frequency: 500}), true, 'filter returns true');
      t.eq([made.length, made[1].frequency.glides, made[1].Q.glides], [2, [[500, 0.015]], [[1, 0.015]]], 'retuned in place');
      pc.filter(1, {type: 'highpass'});
      t.eq(made.slice(2).map(function (f) { return [f.type, f.frequency.value]; }), [['lowshelf', 200], ['highpass', 500]], 'rebuilt on a type change');
      var before = made.length;
      [5, 3, -1, 0.5, NaN, '1'].forEach(function (index) {
        t.eq(pc.filter(index, {type: 'lowpass'}), true, 'filter of slot ' + index + ' returns true');
      });
      t.eq(made.length, before, 'slots beyond the list change nothing');
      t.eq(pc.filter(2, {type: 'notch'}), true, 'the slot right after the list is added');
      t.eq(made.slice(before).map(function (f) { return f.type; }), ['lowshelf', 'highpass', 'notch'], 'rebuilt with it');
      t.eq(pageCalls(host), [], 'no wire calls');
    }
  });

  // ---- drag regions and grips ------------------------------------------------------

  var DRAG_HTML = '<div data-mirelo-drag id="bar"><span id="title">Title</span><button id="b"><i id="bi">x</i></button>' +
      '<a id="l" href="#">l</a><input id="i"><textarea id="ta"></textarea><select id="sel"></select>' +
      '<div contenteditable id="ce"><b id="ceb">e</b><span contenteditable="false" id="cef">f</span></div>' +
      '<div data-mirelo-nodrag><span id="nd">n</span></div><button contenteditable="false" id="bf">b</button>' +
      '<span contenteditable="false" id="plainf">p</span></div>' +
      '<div id="outside">o</div>';

  cases.push({
    name: 'a left mousedown in a drag region drags or zooms, except on controls',
    run: function (w, host, t) {
      w.document.body.innerHTML = DRAG_HTML;
      var rows = [
        ['title', 0, 1, ['win.startDrag']],
        ['bar', 0, 1, ['win.startDrag']],
        ['title', 0, 2, ['win.zoom']],
        ['title', 2, 1, []],
        ['title', 1, 1, []],
        ['b', 0, 1, []], ['bi', 0, 1, []], ['l', 0, 1, []], ['i', 0, 1, []], ['ta', 0, 1, []], ['sel', 0, 1, []],
        ['ce', 0, 1, []], ['ceb', 0, 1, []], ['nd', 0, 1, []], ['outside', 0, 1, []],
        // contenteditable="false" makes neither a control nor an island inside an editor draggable
        ['cef', 0, 1, []], ['bf', 0, 1, []], ['plainf', 0, 1, ['win.startDrag']]
      ];
      var problems = [];
      rows.forEach(function (row) {
        host.clear();
        var target = w.document.getElementById(row[0]);
        target.dispatchEvent(new w.MouseEvent('mousedown', {button: row[1], detail: row[2], bubbles: true, cancelable: true}));
        var got = pageCalls(host);
        if (show(got.map(function (c) { return c.method; })) !== show(row[3])) {
          problems.push(row.join(' ') + ': ' + show(got));
        }
        got.forEach(function (c) { if ('params' in c) problems.push(row[0] + ': params ' + show(c.params)); });
      });
      host.clear();
      w.document.getElementById('title').firstChild.dispatchEvent(new w.MouseEvent('mousedown', {button: 0, detail: 1, bubbles: true}));
      t.eq(host.methods(), ['win.startDrag'], 'a text node in the region');
      t.eq(problems, [], 'rows that differ');
    }
  });

  var FRAMELESS_STATE = {chrome: {frame: false}, resizable: true};
  var GRIP_ROWS = [
    {name: 'a frameless secondary window', mode: 'secondary', frameless: true, state: FRAMELESS_STATE, grips: true},
    {name: 'a secondary window made frameless later', mode: 'secondary', frameless: false, state: {chrome: {frame: false}}, grips: true},
    {name: 'the main window', mode: 'main', state: FRAMELESS_STATE, grips: false, asks: false},
    {name: 'a framed secondary window', mode: 'secondary', frameless: false, state: {chrome: {frame: true}, resizable: true}, grips: false},
    {name: 'a window that is not resizable', mode: 'secondary', frameless: true, state: {chrome: {frame: false}, resizable: false}, grips: false},
    {name: 'a page with data-mirelo-noresize on html', mode: 'secondary', frameless: true, state: FRAMELESS_STATE, grips: false,
      setup: function (w) { w.document.documentElement.setAttribute('data-mirelo-noresize', ''); }},
    {name: 'a page with data-mirelo-noresize on body', mode: 'secondary', frameless: true, state: FRAMELESS_STATE, grips: false,
      setup: function (w) {
        w.document.addEventListener('readystatechange', function () { w.document.body.setAttribute('data-mirelo-noresize', ''); });
      }},
    {name: 'a state without chrome', mode: 'secondary', frameless: true, state: {resizable: true}, grips: false}
  ];

  var GRIP_LAYOUT = {
    nw: ['nwse-resize', 0, 0, 5, 5], ne: ['nesw-resize', 395, 0, 5, 5], sw: ['nesw-resize', 0, 295, 5, 5],
    se: ['nwse-resize', 395, 295, 5, 5], n: ['ns-resize', 5, 0, 390, 5], s: ['ns-resize', 5, 295, 390, 5],
    w: ['ew-resize', 0, 5, 5, 290], e: ['ew-resize', 395, 5, 5, 290]
  };

  GRIP_ROWS.forEach(function (row) {
    cases.push({
      name: 'resize grips in ' + row.name + ': ' + (row.grips ? 'mounted' : 'none'),
      mode: row.mode,
      frameless: row.frameless,
      windowId: 'side',
      answers: {'win.getState': row.state},
      setup: function (w, host) {
        w.frameElement.style.width = '400px';
        w.frameElement.style.height = '300px';
        if (row.setup) row.setup(w, host);
      },
      run: function (w, host, t) {
        t.eq(host.callsOf('win.getState').length, row.asks === false ? 0 : 1, 'state asked');
        return sleep(10).then(function () {
          var box = w.document.querySelectorAll('#__mireloGrips');
          t.eq(box.length, row.grips ? 1 : 0, 'grip containers');
          if (!row.grips) return undefined;
          var style = w.getComputedStyle(box[0]);
          t.eq([style.position, style.zIndex, style.pointerEvents], ['fixed', '2147483647', 'none'], 'container style');
          var layout = {};
          Array.prototype.forEach.call(box[0].children, function (strip) {
            var r = strip.getBoundingClientRect();
            var s = w.getComputedStyle(strip);
            t.eq(s.pointerEvents, 'auto', 'strip pointer events');
            layout[strip.getAttribute('data-edge')] = [s.cursor, r.left, r.top, r.width, r.height];
          });
          t.eq(layout, GRIP_LAYOUT, 'strips');
          var reached = 0;
          w.document.addEventListener('mousedown', function () { reached++; });
          host.clear();
          var se = box[0].querySelector('[data-edge="se"]');
          var down = new w.MouseEvent('mousedown', {button: 0, bubbles: true, cancelable: true});
          se.dispatchEvent(down);
          se.dispatchEvent(new w.MouseEvent('mousedown', {button: 2, bubbles: true, cancelable: true}));
          t.eq(pageCalls(host), [m('win.startResize', {edge: 'se'})], 'resize call');
          t.eq([down.defaultPrevented, reached], [true, 1], 'default prevented and propagation stopped');
        });
      }
    });
  });

  __harness.add('client_shim', cases);
})();
