// The page's side of the browser build: the player's files kept in IndexedDB, the asset pack
// read-only, a download for each screenshot, and the page the game leaves behind when it ends.

// The program lies in /game/ beside its Files/, named after the folder the page is served from.
Module.thisProgram = '/game/' + (location.pathname.split('/').filter(Boolean).slice(-2, -1)[0] || 'game');

// Emscripten's HOME: the engine keeps the player's files under ~/.local/share, as on the desktop.
const playerFiles = '/home/web_user/.local/share';

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdirTree(playerFiles);
  FS.mount(IDBFS, {}, playerFiles);
  addRunDependency('player-files');
  FS.syncfs(true, function (error) {
    if (error) console.warn('The stored files could not be read: ' + error);
    removeRunDependency('player-files');
  });
});

// main runs from here rather than on its own: it sleeps through the browser's turns, and only a
// call that waits for it hears what it returned.
Module.noInitialRun = true;

// The packed assets are the install: written to nothing, read through the player's folder.
Module.onRuntimeInitialized = function () {
  (function readOnly(path) {
    const node = FS.stat(path);
    if (FS.isDir(node.mode)) {
      for (const name of FS.readdir(path)) if (name !== '.' && name !== '..') readOnly(path + '/' + name);
      FS.chmod(path, 0o555);
    } else {
      FS.chmod(path, 0o444);
    }
  })('/game/Files');
  const progress = document.getElementById('progress');
  progress.value = progress.max;
  document.getElementById('status').hidden = true;
  Module.canvas.focus();
  // A host names its score server in the page's address, ?score-server=URL: the desktop's option.
  const args = [Module.thisProgram];
  const scoreServer = new URLSearchParams(location.search).get('score-server');
  if (scoreServer) args.push('--score-server=' + scoreServer);
  const argv = _malloc(4 * (args.length + 1));
  args.forEach(function (arg, i) { HEAP32[(argv >> 2) + i] = allocateUTF8(arg); });
  HEAP32[(argv >> 2) + args.length] = 0;
  ccall('main', 'number', ['number', 'number'], [args.length, argv], { async: true }).then(showEnd, function (error) {
    console.error(error);
    showEnd(-1);
  });
};

// One sync at a time: IndexedDB takes a second one while the first runs, but may then store an
// older state last. A call made while one runs waits for it and then syncs anew.
let syncing = Promise.resolve(true);
Module.persistFiles = function () {
  syncing = syncing.then(function () {
    return new Promise(function (resolve) {
      FS.syncfs(false, function (error) {
        if (error) console.warn('The files could not be stored: ' + error);
        resolve(!error);
      });
    });
  });
  return syncing.then(function (ok) { return ok ? 1 : 0; });
};

Module.offerDownload = function (path) {
  const bytes = FS.readFile(path);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
  link.download = path.split('/').pop();
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
};

// The loader reports "Downloading data... (done/total)" while the asset pack arrives: a bar, not
// only a line of numbers.
Module.setStatus = function (text) {
  if (!text) return;
  const status = document.getElementById('status');
  status.hidden = false;
  const download = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text);
  const progress = document.getElementById('progress');
  if (download && Number(download[2]) > 0) {
    progress.max = Number(download[2]);
    progress.value = Number(download[1]);
    document.getElementById('status-text').textContent = 'Downloading…';
    return;
  }
  document.getElementById('status-text').textContent = text;
};

// Browsers let a page make sound only after the player's first gesture.
function hideSoundHint() {
  document.getElementById('sound-hint').hidden = true;
  window.removeEventListener('pointerdown', hideSoundHint, true);
  window.removeEventListener('keydown', hideSoundHint, true);
}
window.addEventListener('pointerdown', hideSoundHint, true);
window.addEventListener('keydown', hideSoundHint, true);

document.getElementById('fullscreen').addEventListener('click', function () {
  const page = document.documentElement;
  if (document.fullscreenElement) document.exitFullscreen();
  else if (page.requestFullscreen) page.requestFullscreen().catch(function () {});
  Module.canvas.focus();
});

// A tab cannot close itself: the game's end leaves a page that says so, once the files are kept.
function showEnd(code) {
  Module.persistFiles().then(function () {
    document.body.classList.add('ended');
    document.title = document.title + ' (ended)';
    const status = document.getElementById('status');
    status.hidden = false;
    status.innerHTML = '<div>The game has ended' + (code ? ' (exit code ' + code + ')' : '') +
      '.<br><br><a href="" style="color:#8cf">Play again</a></div>';
    document.body.dataset.ended = String(code);
  });
}
