// The program's side in each frame's isolated world, where page scripts reach neither
// its functions nor its binding. TOKEN and BINDING are filled in by the program.
// snapshot() lists the document's elements and texts in document order (with
// attributes, values, selection, form owners and the program's marks, which only this
// world holds), counts a new generation whenever the structure changed, numbers each
// snapshot and tells the number of the program's last change applied here; asked with
// the number of the snapshot before it, it lists only what changed since.
// apply() and send() act on an element of the current generation only. Submits and
// context menus are reported through the binding with a snapshot of their own (only
// those the user made: events a page script dispatches, and submits its script makes,
// are not reported); a submit the page did not handle itself waits for the program's
// answer before it is sent. The top frame also reports when its page starts or stops
// being seen (another tab in front, the window minimised).
(() => {
  if (globalThis.__pellix) return;
  const token = TOKEN;
  const controls = new Set(['input', 'select', 'textarea', 'button']);
  const marks = new WeakMap();
  // Whether a person cannot see a control, from the live layout: hidden by style or
  // by an element around it (aria-hidden too), without size (its border and padding
  // aside: they show no value), off the page, clipped away by an element around it,
  // or covered by another element (a label of its own aside). Looks holds what one
  // snapshot has learnt of each element around a control, shared by its controls.
  const lookOf = (a, looks) => {
    let look = looks.get(a);
    if (look) return look;
    const style = getComputedStyle(a);
    const clip = /^rect\(([-\d.]+)px,? ([-\d.]+)px,? ([-\d.]+)px,? ([-\d.]+)px\)$/.exec(style.clip);
    const inset = /^inset\(([\d.]+)%/.exec(style.clipPath);
    look = {
      clips: style.overflowX !== 'visible' || style.overflowY !== 'visible',
      box: a.getBoundingClientRect(),
      cut: !!(clip && (clip[2] - clip[4] < 4 || clip[3] - clip[1] < 4)) || !!(inset && +inset[1] >= 50),
    };
    looks.set(a, look);
    return look;
  };
  const unseen = (e, looks, page) => {
    if (e.closest('[aria-hidden="true" i]')) return true;
    if (!e.checkVisibility({opacityProperty: true, visibilityProperty: true, contentVisibilityAuto: true})) return true;
    const r = e.getBoundingClientRect(), own = getComputedStyle(e);
    if (r.width < 4 || r.height < 4) return true;
    if (e.clientWidth - parseFloat(own.paddingLeft) - parseFloat(own.paddingRight) < 1 ||
        e.clientHeight - parseFloat(own.paddingTop) - parseFloat(own.paddingBottom) < 1) return true;
    if (r.right + scrollX <= 0 || r.bottom + scrollY <= 0 ||
        r.left + scrollX >= page.width || r.top + scrollY >= page.height) return true;
    let left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    for (let a = e; a; a = a.parentElement) {
      const look = lookOf(a, looks);
      if (a !== e && look.clips) {
        left = Math.max(left, look.box.left); top = Math.max(top, look.box.top);
        right = Math.min(right, look.box.right); bottom = Math.min(bottom, look.box.bottom);
      }
      if (look.cut) return true;
    }
    if (right - left < 4 || bottom - top < 4) return true;
    const x = (left + right) / 2, y = (top + bottom) / 2;
    if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return false;
    const front = document.elementFromPoint(x, y);
    if (!front || front === e || e.contains(front)) return false;
    return !Array.from(e.labels || []).some(label => label.contains(front));
  };
  // The entries of the last snapshot sent (as text), its number, and the elements the
  // program changed since: a snapshot asked by the holder of the last one sends only
  // the entries that differ from it, and those elements' entries whatever they hold.
  let elements = [], signature = '', generation = 0, applied = 0;
  let sent = [], sentNumber = 0, changed = new Set();
  const snapshot = held => {
    const list = [], at = new Map(), entries = [], shape = [], owned = [], entryOf = new Map();
    const root = document.documentElement, looks = new Map();
    if (root) {
      const page = {width: root.scrollWidth, height: root.scrollHeight};
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
      for (let node = root; node; node = walker.nextNode()) {
        const up = node.parentElement, p = up && at.has(up) ? at.get(up) : -1;
        if (node.nodeType === 3) { entries.push({x: node.data, p}); shape.push('#' + p); continue; }
        at.set(node, list.length);
        entryOf.set(node, entries.length);
        list.push(node);
        shape.push(node.localName + p);
        const entry = {e: node.localName, p, a: Array.from(node.attributes, a => [a.name, a.value])};
        if (controls.has(node.localName)) {
          owned.push([entry, node.form]);
          entry.h = unseen(node, looks, page);
        }
        if (node.localName === 'input') {
          entry.v = node.value;
          entry.d = node.type !== 'checkbox' && node.type !== 'radio' && node.value !== (node.getAttribute('value') ?? '');
        }
        if (node.localName === 'option') entry.s = node.selected;
        if (marks.has(node)) entry.m = marks.get(node);
        entries.push(entry);
      }
    }
    // A control's form may come after it (a form attribute names a later one).
    for (const [entry, form] of owned) entry.f = form && at.has(form) ? at.get(form) : -1;
    const joined = shape.join(',');
    const same = joined === signature;
    if (!same) { signature = joined; generation++; }
    elements = list;
    const texts = entries.map(entry => JSON.stringify(entry));
    const answer = {g: generation, u: document.URL, c: applied, s: ++sentNumber};
    if (same && held === sentNumber - 1) {
      const differing = [];
      texts.forEach((text, i) => { if (text !== sent[i]) differing.push(i); });
      for (const node of changed) {
        const i = entryOf.get(node);
        if (i !== undefined && texts[i] === sent[i]) differing.push(i);
      }
      answer.b = held;
      answer.d = differing.map(i => [i, entries[i]]);
    } else {
      answer.n = entries;
    }
    sent = texts;
    changed = new Set();
    return answer;
  };
  const current = (g, i) => g === generation && elements[i] && elements[i].isConnected ? elements[i] : null;
  const change = (g, i, state) => {
    const e = current(g, i);
    if (!e) return;
    const keep = new Set(state.a.map(([n]) => n.toLowerCase()));
    for (const name of e.getAttributeNames()) if (!keep.has(name)) e.removeAttribute(name);
    for (const [n, v] of state.a) { try { if (e.getAttribute(n) !== v) e.setAttribute(n, v); } catch (_) {} }
    if (state.m.length) marks.set(e, state.m);
    changed.add(e);
    if ('v' in state) e.value = state.v;
    if ('s' in state) e.selected = state.s;
    if ('x' in state) e.selectedIndex = state.x;
    if ('v' in state || 'x' in state) {
      e.dispatchEvent(new Event('input', {bubbles: true}));
      e.dispatchEvent(new Event('change', {bubbles: true}));
    }
  };
  // The program's changes in the order it made them; Last numbers the last of them.
  const apply = (changes, last) => {
    for (const c of changes) change(...c);
    applied = last;
  };
  const send = (g, i, submitter) => {
    const form = current(g, i);
    if (!form || form.localName !== 'form') return false;
    if (submitter) {
      const field = document.createElement('input');
      field.type = 'hidden'; field.name = submitter[0]; field.value = submitter[1];
      form.appendChild(field);
    }
    HTMLFormElement.prototype.submit.call(form);
    return true;
  };
  const report = (kind, target, extra) => {
    const s = snapshot(), i = elements.indexOf(target);
    if (i >= 0) globalThis[BINDING](JSON.stringify(Object.assign({t: token, k: kind, i, s}, extra)));
  };
  // A submit is the person's only when it comes of the person's act that the browser
  // is handling: a click on the button that submits, or Enter in a field of the form
  // (whose keypress submits, at times through a click on the form's default button).
  // The act lasts until the browser's task ends, so a page script's submit
  // (requestSubmit() too, whose event the browser trusts) is neither reported nor
  // held. Listening first, in the capture phase, no page listener hides an act.
  let act = null;
  const acted = what => {
    act = what;
    setTimeout(() => { if (act === what) act = null; });
  };
  addEventListener('click', ev => {
    if (ev.isTrusted) acted({submitter: ev.target.closest ? ev.target.closest('button, input') : null});
  }, true);
  addEventListener('keypress', ev => {
    if (ev.isTrusted && ev.key === 'Enter') acted({form: ev.target.form || null});
  }, true);
  const byPerson = ev => {
    const last = act;
    act = null;
    return !!last && (last.submitter ? ev.submitter === last.submitter : last.form === ev.target);
  };
  // Whether the form, sent on as the program sends it (submit(), which takes no
  // button's overrides), loads its answer in this frame: it is not a dialog's, and its
  // target (the form's, else the page's base target) names no other frame or window.
  const loadsHere = form => {
    if (form.method === 'dialog') return false;
    const base = document.querySelector('base[target]');
    const target = form.hasAttribute('target') ? form.getAttribute('target') : base ? base.getAttribute('target') : '';
    return ['', '_self', '_top', '_parent'].includes(target.trim().toLowerCase());
  };
  // The program's own send (submit()) fires no submit event, so every trusted one here
  // is a new act to judge.
  addEventListener('submit', ev => {
    if (!ev.isTrusted || !byPerson(ev)) return;
    const handled = ev.defaultPrevented;
    if (!handled) ev.preventDefault();
    const b = ev.submitter && ev.submitter.name ? [ev.submitter.name, ev.submitter.value] : null;
    report('submit', ev.target, {h: handled, b, n: loadsHere(ev.target)});
  });
  addEventListener('contextmenu', ev => { if (ev.isTrusted) report('contextmenu', ev.target, {}); }, true);
  if (window === top) {
    const seen = () => globalThis[BINDING](JSON.stringify({t: token, k: 'seen', v: document.visibilityState === 'visible'}));
    document.addEventListener('visibilitychange', ev => { if (ev.isTrusted) seen(); });
    if (document.visibilityState !== 'visible') seen();
  }
  globalThis.__pellix = {snapshot, apply, send};
})();
