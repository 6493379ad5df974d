// The page's side of the browser build: the player's files kept in IndexedDB and shared by tabs,
// the asset pack read-only, a download for each screenshot, and the page the game leaves behind
// when it ends.

// The threaded build's drawing threads run this file too, in workers that have no page.
if (typeof document !== 'undefined') {
  // The program lies in /game/ beside its Files/, named after the folder the page is served from.
  Module.thisProgram = '/game/' + (location.pathname.split('/').filter(Boolean).slice(-2, -1)[0] || 'game');

  // Emscripten's HOME: the engine keeps the player's files under ~/.local/share, as on the desktop.
  const playerFiles = '/home/web_user/.local/share';

  // The player's files live in memory and are kept in IndexedDB, one record a file or folder under
  // its path ({timestamp, mode, contents}, the layout Emscripten's own IDBFS keeps, so files an
  // earlier build kept still load). Every tab of the page shares them, so a tab keeps in storage
  // only what it changed itself: writing its whole folder back would put another tab's older files
  // over newer ones. `known` holds each path's stamp as this tab last read or stored it.
  const FileStore = { db: null, trouble: 0, known: new Map(), channel: null, locks: new Map(), nextLock: 1,
                      changedElsewhere: false };
  // What the store answers the program: kept, refused by the browser, or storage full.
  const Stored = 0;
  const StorageRefused = 1;
  const StorageFull = 2;
  const StoreName = 'FILE_DATA';

  function stampOf(path) {
    try {
      const stat = FS.stat(path);
      return stat.mtime.getTime() + ':' + (FS.isDir(stat.mode) ? 'dir' : stat.size);
    } catch (e) {
      return null;
    }
  }

  // The browser's answer when site data is blocked, its quota is used up, or it has no IndexedDB.
  function storageTrouble(kind, error) {
    if (FileStore.trouble === kind) return kind;
    FileStore.trouble = kind;
    console.warn('The player\'s files cannot be kept: ' + (error && (error.name + ': ' + error.message) || kind));
    const note = document.getElementById('storage-note');
    note.textContent = kind === StorageFull
      ? 'The browser\'s storage for this page is full: new scores and settings last only until the page closes.'
      : 'This browser keeps no files for this page (site data is blocked): scores and settings last only until the page closes.';
    note.hidden = false;
    return kind;
  }

  function troubleOf(error) {
    return error && error.name === 'QuotaExceededError' ? StorageFull : StorageRefused;
  }

  function openStore() {
    return new Promise(function (resolve) {
      let request;
      try {
        request = indexedDB.open(playerFiles, 21);
      } catch (error) {
        resolve(storageTrouble(StorageRefused, error) && null);
        return;
      }
      request.onupgradeneeded = function () {
        const db = request.result;
        if (!db.objectStoreNames.contains(StoreName)) {
          db.createObjectStore(StoreName).createIndex('timestamp', 'timestamp', { unique: false });
        }
      };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function (event) {
        event.preventDefault();
        storageTrouble(StorageRefused, request.error);
        resolve(null);
      };
    });
  }

  // The stored records under folder (the whole store for the player's folder), by path.
  function readStored(folder) {
    return new Promise(function (resolve) {
      const range = IDBKeyRange.bound(folder + '/', folder + '/\uffff');
      let transaction;
      try {
        transaction = FileStore.db.transaction([StoreName], 'readonly');
      } catch (error) {
        resolve(null);
        return;
      }
      const store = transaction.objectStore(StoreName);
      const keys = store.getAllKeys(range);
      const values = store.getAll(range);
      transaction.oncomplete = function () {
        const records = new Map();
        keys.result.forEach(function (key, i) { records.set(key, values.result[i]); });
        resolve(records);
      };
      transaction.onerror = function (event) {
        event.preventDefault();
        resolve(null);
      };
    });
  }

  function writeLocal(path, record) {
    if (FS.isDir(record.mode)) {
      FS.mkdirTree(path);
    } else {
      FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      FS.writeFile(path, record.contents);
    }
    FS.chmod(path, record.mode);
    FS.utime(path, record.timestamp, record.timestamp);
    FileStore.known.set(path, stampOf(path));
  }

  // Folder's files as storage holds them now, where another tab changed them since this tab last
  // looked. Under a save's lock (mine) the stored file wins; otherwise a change this tab has not
  // stored yet stays, for its own save to merge.
  async function refreshFolder(folder, mine) {
    if (!FileStore.db) return;
    const records = await readStored(folder);
    if (!records) return;
    let changed = false;
    for (const path of [...records.keys()].sort()) {
      const stored = stampOfRecord(records.get(path));
      const known = FileStore.known.has(path) ? FileStore.known.get(path) : null;
      const local = stampOf(path);
      if (local === stored) {
        FileStore.known.set(path, local);
        continue;
      }
      if (known === stored || (!mine && local !== known)) continue;
      try {
        writeLocal(path, records.get(path));
        changed = true;
      } catch (error) {
        console.warn('A stored file could not be read: ' + path + ': ' + error);
      }
    }
    // Gone from storage and unchanged here: another tab removed it (a waiting file taken in, say).
    for (const path of [...FileStore.known.keys()]) {
      const known = FileStore.known.get(path);
      if (!path.startsWith(folder + '/') || records.has(path) || stampOf(path) !== known || known.endsWith(':dir')) continue;
      FS.unlink(path);
      FileStore.known.delete(path);
      changed = true;
    }
    if (changed && !mine) FileStore.changedElsewhere = true;
  }

  function stampOfRecord(record) {
    const size = FS.isDir(record.mode) ? 'dir' : record.contents.length;
    return new Date(record.timestamp).getTime() + ':' + size;
  }

  function localPaths(folder) {
    const paths = [];
    (function walk(path) {
      for (const name of FS.readdir(path)) {
        if (name === '.' || name === '..') continue;
        const child = path + '/' + name;
        paths.push(child);
        if (FS.isDir(FS.stat(child).mode)) walk(child);
      }
    })(folder);
    return paths;
  }

  // The files this tab wrote or removed since it last stored them, in one transaction.
  function storeChanges() {
    if (!FileStore.db) return Promise.resolve(FileStore.trouble || StorageRefused);
    const local = new Map(localPaths(playerFiles).map(function (path) { return [path, stampOf(path)]; }));
    const changed = [...local.keys()].filter(function (path) { return FileStore.known.get(path) !== local.get(path); });
    const removed = [...FileStore.known.keys()].filter(function (path) { return !local.has(path); });
    if (!changed.length && !removed.length) return Promise.resolve(Stored);
    return new Promise(function (resolve) {
      let transaction;
      try {
        transaction = FileStore.db.transaction([StoreName], 'readwrite');
        const store = transaction.objectStore(StoreName);
        for (const path of changed) {
          const stat = FS.stat(path);
          const record = { timestamp: stat.mtime, mode: stat.mode };
          if (!FS.isDir(stat.mode)) record.contents = FS.readFile(path);
          store.put(record, path);
        }
        for (const path of removed) store.delete(path);
      } catch (error) {
        if (transaction) transaction.abort();
        resolve(storageTrouble(troubleOf(error), error));
        return;
      }
      transaction.oncomplete = function () {
        for (const path of changed) FileStore.known.set(path, local.get(path));
        for (const path of removed) FileStore.known.delete(path);
        if (FileStore.trouble === StorageFull) FileStore.trouble = 0;
        if (FileStore.channel) FileStore.channel.postMessage({ changed: changed.concat(removed) });
        resolve(Stored);
      };
      transaction.onabort = function () {
        resolve(storageTrouble(troubleOf(transaction.error), transaction.error));
      };
    });
  }

  // Another tab stored files: the folders they lie in are read again.
  function watchOtherTabs() {
    if (typeof BroadcastChannel === 'undefined') return;
    FileStore.channel = new BroadcastChannel('files:' + location.pathname);
    FileStore.channel.onmessage = function (event) {
      const folders = new Set(event.data.changed.map(function (path) { return path.slice(0, path.lastIndexOf('/')); }));
      folders.forEach(function (folder) { refreshFolder(folder, false); });
    };
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdirTree(playerFiles);
    addRunDependency('player-files');
    openStore().then(async function (db) {
      FileStore.db = db;
      if (db) {
        await refreshFolder(playerFiles, true);
        watchOtherTabs();
      }
      FileStore.changedElsewhere = false;
      removeRunDependency('player-files');
    });
  });

  // One save at a time among the page's tabs, for a folder: the browser's own lock, held until the
  // program lets go of it, and the folder's stored files read again once it is held. 1 and up: the
  // lock's handle; 0: another tab held it for waitMillis; -1: the browser keeps no locks here.
  Module.holdFolderLock = function (named, waitMillis) {
    if (!navigator.locks) return Promise.resolve(-1);
    // Every tab names the folder alike, whatever its current folder.
    let folder = named;
    try {
      folder = FS.getPath(FS.lookupPath(named).node);
    } catch (error) {}
    const timeout = new AbortController();
    const timer = setTimeout(function () { timeout.abort(); }, Math.max(waitMillis, 0));
    let letGo;
    const holding = new Promise(function (resolve) { letGo = resolve; });
    return new Promise(function (resolve) {
      navigator.locks.request('files:' + folder, { signal: timeout.signal }, function () {
        clearTimeout(timer);
        resolve(true);
        return holding;
      }).catch(function (error) {
        clearTimeout(timer);
        if (error.name !== 'AbortError') console.warn('No lock for ' + folder + ': ' + error.message);
        resolve(error.name === 'AbortError' ? 0 : -1);
      });
    }).then(async function (held) {
      if (held !== true) return held;
      const handle = FileStore.nextLock++;
      FileStore.locks.set(handle, letGo);
      await refreshFolder(folder, true);
      return handle;
    });
  };

  Module.letGoOfFolderLock = function (handle) {
    const letGo = FileStore.locks.get(handle);
    FileStore.locks.delete(handle);
    if (letGo) letGo();
  };

  // Whether another tab changed the stored files since the last call.
  Module.filesChangedElsewhere = function () {
    const changed = FileStore.changedElsewhere;
    FileStore.changedElsewhere = false;
    return changed;
  };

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
    // The host names its score server in its copy of the page, never a link: an address that could
    // name one would send the player's login to whoever wrote the link.
    const args = [Module.thisProgram];
    const named = document.querySelector('meta[name="score-server"]');
    const scoreServer = named ? named.content.trim() : '';
    if (scoreServer) args.push('--score-server=' + scoreServer);
    const argv = _malloc(4 * (args.length + 1));
    args.forEach(function (arg, i) { HEAP32[(argv >> 2) + i] = allocateUTF8(arg); });
    HEAP32[(argv >> 2) + args.length] = 0;
    ccall('main', 'number', ['number', 'number'], [args.length, argv], { async: true }).then(showEnd, function (error) {
      console.error(error);
      showEnd(-1);
    });
  };

  // One store at a time: a second could otherwise finish first and leave its stamps behind the
  // first's. A call made while one runs waits for it and then stores anew.
  let storing = Promise.resolve(Stored);
  Module.persistFiles = function () {
    storing = storing.then(storeChanges, storeChanges);
    return storing;
  };

  // The software renderer's frame at its place on the canvas, every pixel the screen's own: SDL's
  // window surface counts in the page's pixels, a third of a phone's. Pixels come in the canvas's
  // own byte order, rows one after the other.
  const Frame = { context: null, image: null, at: '' };

  // The canvas reads the frame where the program keeps it, with no copy between; an ImageData
  // cannot stand on memory shared with threads, so the threaded build copies into one of its own.
  // A view on the program's memory is made anew where the memory grew (the old one is emptied).
  function frameImage(pixels, w, h) {
    const image = Frame.image;
    const shared = typeof SharedArrayBuffer !== 'undefined' && HEAPU8.buffer instanceof SharedArrayBuffer;
    if (shared) {
      if (image && image.width === w && image.height === h) return image;
      return Frame.context.createImageData(w, h);
    }
    if (image && image.width === w && image.height === h && image.data.buffer === HEAPU8.buffer &&
        image.data.byteOffset === pixels) {
      return image;
    }
    return new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4), w, h);
  }
  // Rows [top, bottom) changed since the last frame; the whole frame where the canvas holds none.
  Module.showFrame = function (pixels, w, h, x, y, top, bottom) {
    const canvas = Module.canvas;
    if (!Frame.context) {
      Frame.context = canvas.getContext('2d');
      // A 2D canvas the browser takes back under memory pressure comes back blank.
      canvas.addEventListener('contextrestored', function () { Frame.at = ''; });
    }
    if (!Frame.context) return false;
    const image = frameImage(pixels, w, h);
    if (image !== Frame.image) {
      Frame.image = image;
      Frame.at = '';
    }
    // The bars beside the picture, once each time it moves.
    const place = [x, y, w, h, canvas.width, canvas.height].join();
    if (Frame.at !== place) {
      Frame.context.fillStyle = '#000';
      Frame.context.fillRect(0, 0, canvas.width, canvas.height);
      Frame.at = place;
      top = 0;
      bottom = h;
    }
    if (bottom <= top) return true;
    if (image.data.buffer !== HEAPU8.buffer) {
      image.data.set(HEAPU8.subarray(pixels + top * w * 4, pixels + bottom * w * 4), top * w * 4);
    }
    Frame.context.putImageData(image, x, y, 0, top, w, bottom - top);
    return true;
  };

  // The canvas's backing store follows its box on the page at the screen's pixel ratio, so a phone's
  // picture is as sharp as its screen; SDL hears of it as a window resized.
  function fitCanvas() {
    const canvas = Module.canvas;
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.floor(box.width * ratio));
    const h = Math.max(1, Math.floor(box.height * ratio));
    if (canvas.width === w && canvas.height === h) return;
    canvas.width = w;
    canvas.height = h;
    Frame.at = '';
    window.dispatchEvent(new Event('resize'));
  }
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(fitCanvas).observe(Module.canvas);

  // Keys a phone has not, on small buttons beside the canvas: held down for as long as the finger is.
  const PageKeys = {
    settings: [{ key: 'Tab', code: 'Tab', keyCode: 9 }],
    pause: [{ key: 'Escape', code: 'Escape', keyCode: 27 }],
    enter: [{ key: 'Enter', code: 'Enter', keyCode: 13 }],
    overlay: [{ key: 'F9', code: 'F9', keyCode: 120 }],
    screenshot: [{ key: 'F8', code: 'F8', keyCode: 119 }],
    quit: [{ key: 'Alt', code: 'AltLeft', keyCode: 18 }, { key: 'q', code: 'KeyQ', keyCode: 81 }],
  };

  function sendKey(type, key, alt) {
    const event = new KeyboardEvent(type, { key: key.key, code: key.code, altKey: alt, bubbles: true, cancelable: true });
    Object.defineProperty(event, 'keyCode', { get: function () { return key.keyCode; } });
    Object.defineProperty(event, 'which', { get: function () { return key.keyCode; } });
    window.dispatchEvent(event);
  }

  document.querySelectorAll('#key-buttons button').forEach(function (button) {
    const keys = PageKeys[button.dataset.keys];
    const alt = keys.length > 1;
    let down = false;
    function release(event) {
      if (!down) return;
      down = false;
      event.preventDefault();
      keys.slice().reverse().forEach(function (key) { sendKey('keyup', key, alt && key.code !== 'AltLeft'); });
    }
    button.addEventListener('pointerdown', function (event) {
      event.preventDefault();
      down = true;
      keys.forEach(function (key) { sendKey('keydown', key, alt); });
    });
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('pointerleave', release);
  });
  if (navigator.maxTouchPoints > 0) document.body.classList.add('touch');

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
}
