"""Writes the page: index.html with the scripts put in place of its
"<!-- page.js -->" line, in order, after the list of the default scene's
files.

    python3 make_page.py INDEX_HTML SCENE_DIR OUT_HTML SCRIPT...
"""
import json
import os
import sys


def main():
    index_html, scene_dir, out_html = sys.argv[1:4]
    with open(index_html, encoding="utf-8") as f:
        page = f.read()
    scripts = []
    for name in sys.argv[4:]:
        with open(name, encoding="utf-8") as f:
            scripts.append(f.read())
    names = sorted(n for n in os.listdir(scene_dir)
                   if os.path.isfile(os.path.join(scene_dir, n)))
    inline = ("<script>\nconst defaultSceneFiles = " + json.dumps(names) + ";\n"
              + "".join(scripts) + "</script>")
    if page.count("<!-- page.js -->") != 1:
        sys.exit("make_page.py: index.html needs exactly one <!-- page.js --> line")
    with open(out_html, "w", encoding="utf-8") as f:
        f.write(page.replace("<!-- page.js -->", inline))


main()
