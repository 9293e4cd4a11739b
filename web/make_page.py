"""Writes the page: index.html with page.js put in place of its
"<!-- page.js -->" line, after the list of the default scene's files.

    python3 make_page.py INDEX_HTML PAGE_JS SCENE_DIR OUT_HTML
"""
import json
import os
import sys


def main():
    index_html, page_js, scene_dir, out_html = sys.argv[1:5]
    with open(index_html, encoding="utf-8") as f:
        page = f.read()
    with open(page_js, encoding="utf-8") as f:
        script = f.read()
    names = sorted(n for n in os.listdir(scene_dir)
                   if os.path.isfile(os.path.join(scene_dir, n)))
    inline = ("<script>\nconst defaultSceneFiles = " + json.dumps(names) + ";\n"
              + script + "</script>")
    if page.count("<!-- page.js -->") != 1:
        sys.exit("make_page.py: index.html needs exactly one <!-- page.js --> line")
    with open(out_html, "w", encoding="utf-8") as f:
        f.write(page.replace("<!-- page.js -->", inline))


main()
