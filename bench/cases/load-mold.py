import json
import sys

with open(sys.argv[1]) as f:
    data = json.loads(f.read())
sys.stdout.write(json.dumps(data))
