// Which folder of the site an issue is read from: the page's own, or a relative path below it
// given as ?issue=. Anything that could leave the site (a scheme, //, a backslash, .. or a
// folder above the page, encoded or not) is refused: the page then loads nothing.
'use strict';

// Returns {folder} (a path relative to the page, ending in '/' or empty) or {error}.
function issueFolder(search) {
  const params = new URLSearchParams(search);
  if (!params.has('issue')) return { folder: '' };
  if (params.getAll('issue').length > 1) return { error: 'more than one ?issue= given' };
  const path = params.get('issue');
  if (path === '') return { folder: '' };
  if (path.length > 200) return { error: 'the issue path is longer than 200 characters' };
  if (/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(path)) return { error: 'the issue path has a scheme' };
  if (path.startsWith('/')) return { error: 'the issue path is not relative to the page' };
  if (/[\\?#%\u0000-\u001f]/.test(path)) {
    return { error: 'the issue path holds a character a folder name here may not' };
  }
  const parts = path.split('/');
  if (parts.slice(0, -1).some((p) => p === '')) return { error: 'the issue path holds //' };
  if (parts.some((p) => p === '.' || p === '..')) {
    return { error: 'the issue path leaves its folder (. or ..)' };
  }
  return { folder: path.endsWith('/') ? path : path + '/' };
}

if (typeof module !== 'undefined') module.exports = { issueFolder };
