#!/usr/bin/env python3
# web_page.py: makes the page, one HTML file, from its template and what emcc built: the style
# and the page's script put inside, the program's JavaScript as it is, and its WebAssembly
# (the data file embedded in it) gzip-compressed and in base64, which the page's script
# unpacks with the browser's own DecompressionStream. Compressed, the WebAssembly takes half
# the room that base64 of it alone would.
# Usage: web_page.py TEMPLATE STYLE PAGE_SCRIPT PROGRAM_JS PROGRAM_WASM OUTPUT
import base64
import gzip
import sys


def inline_script(text, name):
    if '</script' in text.lower():
        sys.exit(f'web_page.py: {name} holds "</script", which would end its script element')
    return text


def main():
    template, style, script, program_js, program_wasm, output = sys.argv[1:7]
    with open(program_wasm, 'rb') as f:
        # mtime=0: the same build gives the same page, byte for byte.
        packed = base64.b64encode(gzip.compress(f.read(), compresslevel=9, mtime=0)).decode('ascii')
    parts = {
        '@STYLE@': open(style, encoding='utf-8').read(),
        '@PROGRAM@': 'const kNestmateProgram = "%s";\n%s' % (
            packed, inline_script(open(program_js, encoding='utf-8').read(), program_js)),
        '@SCRIPT@': inline_script(open(script, encoding='utf-8').read(), script),
    }
    page = open(template, encoding='utf-8').read()
    for token, text in parts.items():
        if page.count(token) != 1:
            sys.exit(f'web_page.py: {template} must hold {token} once')
        page = page.replace(token, text)
    with open(output, 'w', encoding='utf-8', newline='\n') as f:
        f.write(page)


main()
