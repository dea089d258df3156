// The settings pages' own side: the tabs, the texts in the program's language, each
// setting's stored value, a change saved at once, and the buttons, all through the
// host's scripting object `setup`.
(() => {
  const plugin = 'PELLIX';
  const status = text => { document.getElementById('status').textContent = text; };
  let texts = {};
  const tr = text => texts[text] ?? text;

  const showTabs = async () => {
    const nav = document.querySelector('nav');
    for (const page of await setup.Pages()) {
      const link = document.createElement('a');
      link.href = page.address;
      link.textContent = page.caption;
      if (page.shown) link.setAttribute('aria-current', 'page');
      nav.appendChild(link);
    }
  };

  // Checkboxes of the notices, which the program lists.
  const addNotices = notices => {
    const place = document.getElementById('notices');
    if (!place) return;
    for (const notice of notices) {
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.dataset.key = notice.key;
      label.append(box, ' ', notice.text);
      place.appendChild(label);
    }
  };

  const addLanguages = (languages, chosen) => {
    const list = document.querySelector('select[data-key="LANGUAGE"]');
    if (!list) return;
    languages.forEach((name, index) => list.add(new Option(name, String(index))));
    list.value = String(chosen);
  };

  const show = (control, value) => {
    if (value === undefined) return;
    if (control.type === 'checkbox') control.checked = value === '1';
    else control.value = value;
  };

  const save = async control => {
    const value = control.type === 'checkbox' ? (control.checked ? '1' : '0') : control.value;
    const answer = await setup.Request({op: 'write', key: control.dataset.key, value});
    status(answer && answer.ok ? '' : tr('The setting could not be saved.'));
    // Another language: the page's texts follow it.
    if (answer && answer.changed && control.dataset.key === 'LANGUAGE') location.reload();
  };

  const identities = async () => {
    const list = document.getElementById('identities');
    if (!list) return;
    const chosen = list.value;
    const answer = await setup.GetPluginInfo('IDENTITY_LIST', '');
    list.replaceChildren();
    for (const line of (answer || '').split('\n')) {
      const [number, name, active] = line.split('|');
      if (!number || name === undefined) continue;
      const shown = name.replace(/^#/, '') + (active === '1' ? ' (' + tr('active') + ')' : '');
      list.add(new Option(shown, number));
    }
    list.value = chosen;
    if (list.selectedIndex < 0 && list.options.length) list.selectedIndex = 0;
  };

  const load = async () => {
    await showTabs();
    const wanted = Array.from(document.querySelectorAll('[data-t]'), e => e.dataset.t);
    wanted.push('Pellix - Settings', 'active', 'The setting could not be saved.', 'Choose an identity first.');
    const answer = await setup.Request({op: 'read', texts: wanted});
    if (!answer) return;
    wanted.forEach((text, i) => { texts[text] = answer.texts[i]; });
    document.title = tr('Pellix - Settings');
    for (const e of document.querySelectorAll('[data-t]')) e.textContent = tr(e.dataset.t);
    addNotices(answer.notices || []);
    addLanguages(answer.languages || [], answer.language);
    for (const control of document.querySelectorAll('[data-key]')) {
      show(control, answer.values[control.dataset.key]);
      control.addEventListener('change', () => save(control));
    }
    for (const button of document.querySelectorAll('button[data-command]'))
      button.addEventListener('click', () => setup.ButtonClick(plugin, button.dataset.command));
    for (const button of document.querySelectorAll('button[data-identity]')) {
      button.addEventListener('click', () => {
        const chosen = document.getElementById('identities').value;
        const key = button.dataset.identity;
        if (!chosen && key !== 'IDENTITY_ADD') return status(tr('Choose an identity first.'));
        status('');
        setup.GetPluginInfo(key, key === 'IDENTITY_ADD' ? '' : chosen);
      });
    }
    await identities();
    const first = document.querySelector('main [data-key], main button, main select');
    if (first) first.focus();
    document.body.dataset.ready = '1';
  };

  // A host dialog ended: what it changed shows.
  addEventListener('hostdialogended', identities);
  addEventListener('load', load);
})();
