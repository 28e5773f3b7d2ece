// The screens' language: Russian, as they were, unless ?lang=en in the address or the Language
// button asks for English. The button's choice is remembered as Sound's is; a run keeps the
// language it started in, so a change counts from the next start.
'use strict';

(() => {
  const key = 'kx590.lang';
  const address = new URL(window.location.href);
  const asked = address.searchParams.get('lang');
  let remembered = null;
  try {
    remembered = localStorage.getItem(key);
  } catch {
    // no storage: Russian unless the address asks
  }
  let code = asked === 'en' || asked === 'ru' ? asked : remembered === 'en' ? 'en' : 'ru';

  const button = document.createElement('button');
  button.id = 'language';
  button.type = 'button';
  const show = () => {
    button.textContent = code === 'en' ? 'Language: English' : 'Language: Russian';
  };
  show();
  const sound = document.getElementById('sound');
  sound.parentNode.insertBefore(button, sound);

  button.addEventListener('click', () => {
    code = code === 'en' ? 'ru' : 'en';
    show();
    try {
      localStorage.setItem(key, code);
    } catch {
      // storage refused (a private window): for this visit only
    }
    // An address that names a language names this one now, so a reload keeps it.
    if (address.searchParams.has('lang')) {
      address.searchParams.set('lang', code);
      history.replaceState(history.state, '', address);
    }
    const running = window.kx590 && (window.kx590.status === 'running');
    if (running) {
      document.getElementById('status').textContent =
        `The screens will be in ${code === 'en' ? 'English' : 'Russian'} from the next start.`;
    }
  });

  // What page.js asks at each start.
  window.kx590Language = { english: () => code === 'en' };
})();
