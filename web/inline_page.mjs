// Writes the page's index.html with what would otherwise cost a request of
// its own before the start is offered put inside it: the stylesheet
// (<link rel="stylesheet" href="NAME.css">) as a <style> element, and the
// favicon (<link rel="icon" href="NAME.png">) as a data: address of the very
// PNG. Every other line of the page is left as it is.
//
//   node web/inline_page.mjs SOURCE_HTML OUT_HTML STYLESHEET ICON_PNG
//
// STYLESHEET and ICON_PNG are the files the page's two links stand for. A
// page without exactly one of each link is refused, so that a renamed link
// cannot let the page quietly fetch its file again.
import fs from 'node:fs';

const [source, out, stylesheet, icon] = process.argv.slice(2);
if (icon === undefined) {
  console.error('usage: node web/inline_page.mjs SOURCE_HTML OUT_HTML STYLESHEET ICON_PNG');
  process.exit(2);
}

let page = fs.readFileSync(source, 'utf8');
const replaceOnce = (pattern, replacement, what) => {
  let found = 0;
  page = page.replace(pattern, (...match) => {
    ++found;
    return replacement(...match);
  });
  if (found !== 1) {
    console.error(`inline_page.mjs: ${source} names ${found} ${what}, not one`);
    process.exit(1);
  }
};

replaceOnce(/^<link rel="stylesheet" href="([^"]+)">$/gm,
  () => `<style>\n${fs.readFileSync(stylesheet, 'utf8').trimEnd()}\n</style>`, 'stylesheets');
replaceOnce(/(<link rel="icon" href=")([^"]+\.png)(")/g,
  (match, before, name, after) => before + 'data:image/png;base64,' + fs.readFileSync(icon).toString('base64') + after,
  'PNG favicons');

fs.writeFileSync(out + '.new', page);
fs.renameSync(out + '.new', out);
